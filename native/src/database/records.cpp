// Reading rows into records, the stored form of tag lists, and the records' JSON text.
//
// The JSON is written straight into the output text, field by field in declared order, with no
// white space: `"` `\` and control characters escaped, "/" and every character outside ASCII
// left as UTF-8. Texts read from the database are checked UTF-8 already; a record built
// elsewhere with ill-formed bytes gets one U+FFFD for each maximal ill-formed piece (the
// practice that JSON libraries such as nlohmann-json's "replace" follow) rather than a failure.
#include "database/records.h"

#include "database/statement.h"
#include "database/unicode.h"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cstring>

namespace quillmarsh {
namespace {

// The ASCII bytes that a JSON string cannot hold as they are, and every byte of a multi-byte
// sequence (which must be checked): everything else is copied in runs.
constexpr std::array<bool, 256> needs_care = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
    return table;
}();

std::uint64_t load_word(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether any of the eight bytes of `word` needs care: a byte from 0x80 up, one below 0x20, or
// a quote or a backslash (a zero byte once xored with it). Each test is exact for "any byte".
constexpr bool needs_care_in(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto has_zero = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return ((word & highs) | below_space | has_zero(word ^ (ones * '"')) |
            has_zero(word ^ (ones * '\\'))) != 0;
}

void append_escape(std::string& out, std::uint8_t byte) {
    switch (byte) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        out.append(escape, sizeof escape);
    }
    }
}

void append_integer(std::string& out, std::int64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
    if (text)
        append_json_string(out, *text);
    else
        out += "null";
}

// A generous guess at a text's JSON length (quotes and escapes: an editor document escapes about
// one byte in ten), so that a list is written into one buffer without growing it on the way. The
// part of the buffer that stays unwritten is never touched, so it costs no memory.
std::size_t guess(const std::string& text) {
    return text.size() + text.size() / 4 + 2;
}
std::size_t guess(const std::optional<std::string>& text) {
    return text ? guess(*text) : 4;
}

std::size_t json_size_guess(const Workspace& w) {
    return 96 + guess(w.id) + guess(w.name) + guess(w.icon) + guess(w.parent_id) +
           guess(w.created_at) + guess(w.updated_at);
}
std::size_t json_size_guess(const Page& p) {
    return 112 + guess(p.id) + guess(p.title) + guess(p.content) + guess(p.workspace_id) +
           guess(p.parent_page_id) + guess(p.created_at) + guess(p.updated_at);
}
std::size_t json_size_guess(const Todo& t) {
    std::size_t size = 112 + guess(t.id) + guess(t.title) + guess(t.due_date) +
                       guess(t.created_at) + guess(t.updated_at);
    for (const auto& tag : t.tags)
        size += guess(tag) + 1;
    return size;
}
std::size_t json_size_guess(const Attachment& a) {
    return 112 + guess(a.id) + guess(a.page_id) + guess(a.filename) + guess(a.filepath) +
           guess(a.mimetype) + guess(a.created_at);
}
std::size_t json_size_guess(const Setting& s) {
    return 24 + guess(s.key) + guess(s.value);
}

template <typename Record>
std::string list_json(const std::vector<Record>& records) {
    std::size_t size = 2 + records.size();
    for (const Record& record : records)
        size += json_size_guess(record);
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            out += ',';
        records[i].to_json(out);
    }
    out += ']';
    return out;
}

} // namespace

void append_json_string(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    out += '"';
    std::size_t copied = 0; // bytes before this are in `out`
    std::size_t i = 0;
    while (i < length) {
        // Runs of plain bytes are skipped eight at a time, then copied in one piece.
        while (length - i >= 8 && !needs_care_in(load_word(bytes + i)))
            i += 8;
        if (i == length)
            break;
        if (!needs_care[bytes[i]]) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        if (bytes[i] < 0x80) {
            out.append(text.data() + copied, start - copied);
            append_escape(out, bytes[i]);
            copied = ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out.append(text.data() + copied, start - copied);
            out += "\xEF\xBF\xBD";
            copied = i;
        }
    }
    out.append(text.data() + copied, length - copied);
    out += '"';
}

void Workspace::to_json(std::string& out) const {
    out += "{\"id\":";
    append_json_string(out, id);
    out += ",\"name\":";
    append_json_string(out, name);
    out += ",\"icon\":";
    append_optional(out, icon);
    out += ",\"parent_id\":";
    append_optional(out, parent_id);
    out += ",\"position\":";
    append_integer(out, position);
    out += ",\"created_at\":";
    append_json_string(out, created_at);
    out += ",\"updated_at\":";
    append_json_string(out, updated_at);
    out += '}';
}

void Page::to_json(std::string& out) const {
    out += "{\"id\":";
    append_json_string(out, id);
    out += ",\"title\":";
    append_json_string(out, title);
    out += ",\"content\":";
    append_optional(out, content);
    out += ",\"workspace_id\":";
    append_optional(out, workspace_id);
    out += ",\"parent_page_id\":";
    append_optional(out, parent_page_id);
    out += ",\"position\":";
    append_integer(out, position);
    out += ",\"created_at\":";
    append_json_string(out, created_at);
    out += ",\"updated_at\":";
    append_json_string(out, updated_at);
    out += '}';
}

void Todo::to_json(std::string& out) const {
    out += "{\"id\":";
    append_json_string(out, id);
    out += ",\"title\":";
    append_json_string(out, title);
    out += completed ? ",\"completed\":true" : ",\"completed\":false";
    out += ",\"position\":";
    append_integer(out, position);
    out += ",\"due_date\":";
    append_optional(out, due_date);
    out += ",\"tags\":["; // an array even when empty
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0)
            out += ',';
        append_json_string(out, tags[i]);
    }
    out += "],\"created_at\":";
    append_json_string(out, created_at);
    out += ",\"updated_at\":";
    append_json_string(out, updated_at);
    out += '}';
}

void Attachment::to_json(std::string& out) const {
    out += "{\"id\":";
    append_json_string(out, id);
    out += ",\"page_id\":";
    append_json_string(out, page_id);
    out += ",\"filename\":";
    append_json_string(out, filename);
    out += ",\"filepath\":";
    append_json_string(out, filepath);
    out += ",\"mimetype\":";
    append_optional(out, mimetype);
    out += ",\"size\":";
    append_integer(out, size);
    out += ",\"created_at\":";
    append_json_string(out, created_at);
    out += '}';
}

void Setting::to_json(std::string& out) const {
    out += "{\"key\":";
    append_json_string(out, key);
    out += ",\"value\":";
    append_json_string(out, value);
    out += '}';
}

#define QM_RECORD_TO_JSON_TEXT(Record)                                                             \
    std::string Record::to_json() const {                                                          \
        std::string out;                                                                           \
        out.reserve(json_size_guess(*this));                                                       \
        to_json(out);                                                                              \
        return out;                                                                                \
    }                                                                                              \
    std::string to_json(const std::vector<Record>& records) {                                      \
        return list_json(records);                                                                 \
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
