// Reading rows into records, the stored form of tag lists, and the records' JSON text.
//
// The JSON is written by nlohmann-json's ordered object (keys keep the declared field order)
// with its compact form: no white space, `"` `\` and control characters escaped, "/" and every
// character outside ASCII left as UTF-8. Texts read from the database are checked UTF-8 already;
// a record built elsewhere with ill-formed bytes gets U+FFFD for them rather than a failure.
#include "database/records.h"

#include "database/statement.h"
#include "database/unicode.h"

#include <nlohmann/json.hpp>

namespace quillmarsh {
namespace {

using Json = nlohmann::ordered_json;

Json optional_json(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

void append(std::string& out, const Json& object) {
    out += object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

void Workspace::to_json(std::string& out) const {
    Json object;
    object["id"] = id;
    object["name"] = name;
    object["icon"] = optional_json(icon);
    object["parent_id"] = optional_json(parent_id);
    object["position"] = position;
    object["created_at"] = created_at;
    object["updated_at"] = updated_at;
    append(out, object);
}

void Page::to_json(std::string& out) const {
    Json object;
    object["id"] = id;
    object["title"] = title;
    object["content"] = optional_json(content);
    object["workspace_id"] = optional_json(workspace_id);
    object["parent_page_id"] = optional_json(parent_page_id);
    object["position"] = position;
    object["created_at"] = created_at;
    object["updated_at"] = updated_at;
    append(out, object);
}

void Todo::to_json(std::string& out) const {
    Json object;
    object["id"] = id;
    object["title"] = title;
    object["completed"] = completed;
    object["position"] = position;
    object["due_date"] = optional_json(due_date);
    object["tags"] = tags; // an array even when empty
    object["created_at"] = created_at;
    object["updated_at"] = updated_at;
    append(out, object);
}

void Attachment::to_json(std::string& out) const {
    Json object;
    object["id"] = id;
    object["page_id"] = page_id;
    object["filename"] = filename;
    object["filepath"] = filepath;
    object["mimetype"] = optional_json(mimetype);
    object["size"] = size;
    object["created_at"] = created_at;
    append(out, object);
}

void Setting::to_json(std::string& out) const {
    Json object;
    object["key"] = key;
    object["value"] = value;
    append(out, object);
}

#define QM_RECORD_TO_JSON_TEXT(Record)                                                           \
    std::string Record::to_json() const {                                                        \
        std::string out;                                                                         \
        to_json(out);                                                                            \
        return out;                                                                              \
    }
QM_RECORD_TO_JSON_TEXT(Workspace)
QM_RECORD_TO_JSON_TEXT(Page)
QM_RECORD_TO_JSON_TEXT(Todo)
QM_RECORD_TO_JSON_TEXT(Attachment)
QM_RECORD_TO_JSON_TEXT(Setting)
#undef QM_RECORD_TO_JSON_TEXT

std::string to_json(const std::optional<Page>& page) {
    return page ? page->to_json() : std::string("null");
}

void append_json_string(std::string& out, std::string_view text) {
    append(out, Json(std::string(text)));
}

Result<Workspace> read_workspace_row(const Row& row) {
    Workspace workspace;
    QM_TRY_ASSIGN(workspace.id, row.text(0));
    QM_TRY_ASSIGN(workspace.name, row.text(1));
    QM_TRY_ASSIGN(workspace.icon, row.optional_text(2));
    QM_TRY_ASSIGN(workspace.parent_id, row.optional_text(3));
    QM_TRY_ASSIGN(workspace.position, row.int32(4));
    QM_TRY_ASSIGN(workspace.created_at, row.text(5));
    QM_TRY_ASSIGN(workspace.updated_at, row.text(6));
    return workspace;
}

Result<Page> read_page_row(const Row& row) {
    Page page;
    QM_TRY_ASSIGN(page.id, row.text(0));
    QM_TRY_ASSIGN(page.title, row.text(1));
    QM_TRY_ASSIGN(page.content, row.optional_text(2));
    QM_TRY_ASSIGN(page.workspace_id, row.optional_text(3));
    QM_TRY_ASSIGN(page.parent_page_id, row.optional_text(4));
    QM_TRY_ASSIGN(page.position, row.int32(5));
    QM_TRY_ASSIGN(page.created_at, row.text(6));
    QM_TRY_ASSIGN(page.updated_at, row.text(7));
    return page;
}

Result<Todo> read_todo_row(const Row& row) {
    Todo todo;
    // `completed` and `tags` need converting, so they are read first; their errors win.
    QM_TRY_ASSIGN(const std::int32_t completed, row.int32(2));
    todo.completed = completed != 0;
    QM_TRY_ASSIGN(const std::optional<std::string> tags, row.optional_text(5));
    todo.tags = parse_tags(tags);
    QM_TRY_ASSIGN(todo.id, row.text(0));
    QM_TRY_ASSIGN(todo.title, row.text(1));
    QM_TRY_ASSIGN(todo.position, row.int32(3));
    QM_TRY_ASSIGN(todo.due_date, row.optional_text(4));
    QM_TRY_ASSIGN(todo.created_at, row.text(6));
    QM_TRY_ASSIGN(todo.updated_at, row.text(7));
    return todo;
}

Result<Attachment> read_attachment_row(const Row& row) {
    Attachment attachment;
    QM_TRY_ASSIGN(attachment.id, row.text(0));
    QM_TRY_ASSIGN(attachment.page_id, row.text(1));
    QM_TRY_ASSIGN(attachment.filename, row.text(2));
    QM_TRY_ASSIGN(attachment.filepath, row.text(3));
    QM_TRY_ASSIGN(attachment.mimetype, row.optional_text(4));
    QM_TRY_ASSIGN(attachment.size, row.int64(5));
    QM_TRY_ASSIGN(attachment.created_at, row.text(6));
    return attachment;
}

Result<Setting> read_setting_row(const Row& row) {
    Setting setting;
    QM_TRY_ASSIGN(setting.key, row.text(0));
    QM_TRY_ASSIGN(setting.value, row.text(1));
    return setting;
}

std::vector<std::string> parse_tags(const std::optional<std::string>& stored) {
    std::vector<std::string> tags;
    if (!stored || stored->empty())
        return tags;
    std::string_view rest = *stored;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view tag = unicode::trim_white_space(rest.substr(0, comma));
        if (!tag.empty())
            tags.emplace_back(tag);
        if (comma == std::string_view::npos)
            return tags;
        rest.remove_prefix(comma + 1);
    }
}

std::string join_tags(const std::vector<std::string>& tags) {
    std::string joined;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0)
            joined += ',';
        joined += tags[i];
    }
    return joined;
}

} // namespace quillmarsh
