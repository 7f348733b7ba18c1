// Record command bodies: build the record the note store needs, call the store, pass its error
// text on unchanged.
#include "commands/record_commands.h"

#include <algorithm>
#include <utility>

#include "commands/identifiers.h"
#include "system/clock.h"

namespace quillmarsh::commands {
namespace {

constexpr const char* kBackupDirKey = "backup_dir";

// Turns a store result into a command result: the value, or the store's message as it is.
template <typename T>
CommandResult<T> pass_on(ErrorOr<T> result) {
    if (result.is_error())
        return CommandError{result.error().message()};
    return result.release_value();
}

CommandResult<Nothing> pass_on(ErrorOr<void> result) {
    if (result.is_error())
        return CommandError{result.error().message()};
    return Nothing{};
}

// Stores `record` with `create` and hands back the record itself.
template <typename Record, typename Create>
CommandResult<Record> store_new(Record record, Create create) {
    ErrorOr<void> stored = create(record);
    if (stored.is_error())
        return CommandError{stored.error().message()};
    return record;
}

std::vector<std::string> cleaned_tags(const OptionalTags& tags) {
    return tags ? normalize_tags(*tags) : std::vector<std::string>{};
}

// One past the largest position, in 32-bit two's-complement so that the largest possible
// position wraps to the smallest rather than failing.
std::int32_t next_todo_position(const std::vector<Todo>& todos) {
    if (todos.empty())
        return 0;
    auto largest = std::max_element(todos.begin(), todos.end(), [](const Todo& a, const Todo& b) {
                       return a.position < b.position;
                   })->position;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(largest) + 1u);
}

} // namespace

CommandResult<Workspace> create_workspace(Database& db, std::string name, OptionalText icon,
                                          OptionalText parent_id) {
    std::string now = now_rfc3339();
    Workspace workspace{
        new_identifier(), std::move(name), std::move(icon), std::move(parent_id), 0, now, now};
    return store_new(std::move(workspace),
                     [&](const Workspace& w) { return db.create_workspace(w); });
}

CommandResult<std::vector<Workspace>> get_workspaces(Database& db) {
    return pass_on(db.get_workspaces());
}

CommandResult<Nothing> update_workspace(Database& db, std::string id, std::string name,
                                        OptionalText icon, OptionalText parent_id,
                                        std::int32_t position) {
    Workspace workspace{std::move(id), std::move(name), std::move(icon), std::move(parent_id),
                        position,      std::string(),   now_rfc3339()};
    return pass_on(db.update_workspace(workspace));
}

CommandResult<Nothing> delete_workspace(Database& db, std::string id) {
    return pass_on(db.delete_workspace(id));
}

CommandResult<Page> create_page(Database& db, std::string title, OptionalText content,
                                OptionalText workspace_id, OptionalText parent_page_id) {
    std::string now = now_rfc3339();
    Page page{new_identifier(),
              std::move(title),
              std::move(content),
              std::move(workspace_id),
              std::move(parent_page_id),
              0,
              now,
              now};
    return store_new(std::move(page), [&](const Page& p) { return db.create_page(p); });
}

CommandResult<std::vector<Page>> get_pages(Database& db, OptionalText workspace_id) {
    return pass_on(db.get_pages(workspace_id));
}

CommandResult<std::optional<Page>> get_page(Database& db, std::string id) {
    return pass_on(db.get_page(id));
}

CommandResult<Nothing> update_page(Database& db, std::string id, std::string title,
                                   OptionalText content, OptionalText workspace_id,
                                   OptionalText parent_page_id, std::int32_t position) {
    Page page{std::move(id),
              std::move(title),
              std::move(content),
              std::move(workspace_id),
              std::move(parent_page_id),
              position,
              std::string(),
              now_rfc3339()};
    return pass_on(db.update_page(page));
}

CommandResult<Nothing> delete_page(Database& db, std::string id) {
    return pass_on(db.delete_page(id));
}

CommandResult<std::vector<Page>> search_pages(Database& db, std::string query) {
    return pass_on(db.search_pages(query));
}

CommandResult<std::vector<Attachment>> get_attachments(Database& db, std::string page_id) {
    return pass_on(db.get_attachments(page_id));
}

CommandResult<Nothing> delete_attachment(Database& db, std::string id) {
    return pass_on(db.delete_attachment(id));
}

CommandResult<OptionalText> get_setting(Database& db, std::string key) {
    return pass_on(db.get_setting(key));
}

CommandResult<Nothing> set_setting(Database& db, std::string key, std::string value) {
    return pass_on(db.set_setting(key, value));
}

CommandResult<std::vector<Setting>> get_all_settings(Database& db) {
    return pass_on(db.get_all_settings());
}

CommandResult<Nothing> set_backup_dir(Database& db, std::string backup_dir) {
    return pass_on(db.set_setting(kBackupDirKey, backup_dir));
}

CommandResult<OptionalText> get_backup_dir(Database& db) {
    return pass_on(db.get_setting(kBackupDirKey));
}

CommandResult<Todo> create_todo(Database& db, std::string title, OptionalText due_date,
                                OptionalTags tags) {
    std::string now = now_rfc3339();
    ErrorOr<std::vector<Todo>> stored = db.get_todos();
    if (stored.is_error())
        return CommandError{stored.error().message()};
    Todo todo{new_identifier(),    std::move(title),   false, next_todo_position(stored.value()),
              std::move(due_date), cleaned_tags(tags), now,   now};
    return store_new(std::move(todo), [&](const Todo& t) { return db.create_todo(t); });
}

CommandResult<std::vector<Todo>> get_todos(Database& db) {
    return pass_on(db.get_todos());
}

CommandResult<Nothing> update_todo(Database& db, std::string id, std::string title, bool completed,
                                   std::int32_t position, OptionalText due_date,
                                   OptionalTags tags) {
    Todo todo{std::move(id),       std::move(title),   completed,     position,
              std::move(due_date), cleaned_tags(tags), std::string(), now_rfc3339()};
    return pass_on(db.update_todo(todo));
}

CommandResult<Nothing> delete_todo(Database& db, std::string id) {
    return pass_on(db.delete_todo(id));
}

} // namespace quillmarsh::commands
