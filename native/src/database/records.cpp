// Reading rows into records, the stored form of tag lists, and the records' JSON text.
//
// The JSON is written straight into the output text, field by field in declared order, with no
// white space: `"` `\` and control characters escaped, "/" and every character outside ASCII
// left as UTF-8. Texts read from the database are checked UTF-8 already; a record built
// elsewhere with ill-formed bytes gets one U+FFFD for each maximal ill-formed piece (the
// practice that JSON libraries such as nlohmann-json's "replace" follow) rather than a failure.
#include "database/records.h"

#include "database/statement.h"
#include "system/unicode.h"

#include <unicode/utf8.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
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

// A text is written in steps of at most one 16-byte block. A step writes at most 6 bytes per
// byte it reads (\u00XX is the longest; an ill-formed byte gives 3), and its 16-byte copies may
// run on 16 bytes past what they keep: a step moves the write pointer at most kBlockWorst bytes
// and touches at most kBlockRoom from where it starts.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kBlockWorst = kBlock * 6;
constexpr std::size_t kBlockRoom = kBlockWorst + kBlock;

struct CareMasks {
    unsigned care; // the bytes that need care
    unsigned high; // of them, those from 0x80 up
};

// One bit for each byte of the block at `bytes`: whether it needs care (below 0x20 or from
// 0x80 up, both below 0x20 when taken as signed; a quote; a backslash), and whether it is
// from 0x80 up.
CareMasks care_masks(const std::uint8_t* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    return {static_cast<unsigned>(_mm_movemask_epi8(special)),
            static_cast<unsigned>(_mm_movemask_epi8(block))};
}

// Writes the escape of an ASCII byte that needs one (6 bytes at most); answers its end.
char* write_escape(char* write, std::uint8_t byte) {
    if (byte == '"' || byte == '\\') { // by far the most common
        write[0] = '\\';
        write[1] = static_cast<char>(byte);
        return write + 2;
    }
    char short_form = 0;
    switch (byte) {
    case '\b':
        short_form = 'b';
        break;
    case '\t':
        short_form = 't';
        break;
    case '\n':
        short_form = 'n';
        break;
    case '\f':
        short_form = 'f';
        break;
    case '\r':
        short_form = 'r';
        break;
    default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        std::memcpy(write, escape, sizeof escape);
        return write + sizeof escape;
    }
    }
    write[0] = '\\';
    write[1] = short_form;
    return write + 2;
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

// A guess at a text's JSON length, a quarter over its own for quotes and escapes, so that a list
// is usually written into one buffer without growing it on the way. A guess too high only leaves
// capacity unused until the reply is freed; one too low makes the text writer grow the buffer.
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
    // Written through a pointer into the string, resized beforehand. Bounds: each step starts at
    // or below `limit`, kBlockRoom before the end, so all it touches is inside; it ends at most
    // kBlockWorst on, short of the end, so growing by kBlockRoom or more brings it below `limit`
    // again, and the closing quote fits after the last step. The room made first, the text and a
    // quarter more (or a list writer's reserve, if that still holds the unescaped text) and one
    // step, usually spares the growing.
    std::size_t at = out.size();
    const std::size_t least = at + length + kBlockRoom + 2;
    std::size_t room = least + length / 4;
    if (room > out.capacity() && least <= out.capacity())
        room = out.capacity();
    out.resize(room);
    char* write = out.data() + at;
    char* limit = out.data() + out.size() - kBlockRoom;
    *write++ = '"';
    std::size_t i = 0;
    while (i < length) {
        assert(write <= limit + kBlockWorst);
        if (write > limit) {
            at = static_cast<std::size_t>(write - out.data());
            out.resize(out.size() + (length - i) / 2 + kBlockRoom);
            write = out.data() + at;
            limit = out.data() + out.size() - kBlockRoom;
        }
        assert(write <= limit);
        if (length - i >= kBlock) {
            const std::uint8_t* block = bytes + i;
            const auto [care, high] = care_masks(block);
            if (high == 0) {
                // Only ASCII: the plain runs between the bytes that need care are copied 16
                // bytes at a time (the copy may run on; what follows overwrites it), from a
                // copy of the block with room behind it, so nothing past the text is read.
                std::array<std::uint8_t, 2 * kBlock> staged{};
                std::memcpy(staged.data(), block, kBlock);
                unsigned rest = care;
                unsigned done = 0;
                while (rest != 0) {
                    const auto at_byte = static_cast<unsigned>(std::countr_zero(rest));
                    rest &= rest - 1;
                    std::memcpy(write, staged.data() + done, kBlock);
                    write = write_escape(write + (at_byte - done), staged[at_byte]);
                    done = at_byte + 1;
                }
                std::memcpy(write, staged.data() + done, kBlock);
                write += kBlock - done;
                i += kBlock;
                continue;
            }
            // A character outside ASCII: the plain bytes before the first byte that needs care
            // go at once, and that character below.
            std::memcpy(write, block, kBlock);
            const auto plain = static_cast<std::size_t>(std::countr_zero(care));
            write += plain;
            i += plain;
        }
        const std::uint8_t byte = bytes[i];
        if (!needs_care[byte]) {
            *write++ = static_cast<char>(byte);
            ++i;
        } else if (byte < 0x80) {
            write = write_escape(write, byte);
            ++i;
        } else {
            const std::size_t start = i;
            UChar32 c = 0;
            U8_NEXT(bytes, i, length, c);
            if (c < 0) {
                std::memcpy(write, "\xEF\xBF\xBD", 3);
                write += 3;
            } else {
                std::memcpy(write, bytes + start, i - start);
                write += i - start;
            }
        }
    }
    assert(write <= limit + kBlockWorst);
    *write++ = '"';
    out.resize(static_cast<std::size_t>(write - out.data()));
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

ErrorOr<Workspace> read_workspace_row(const Row& row) {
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

ErrorOr<Page> read_page_row(const Row& row) {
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

ErrorOr<Todo> read_todo_row(const Row& row) {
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

ErrorOr<Attachment> read_attachment_row(const Row& row) {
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

ErrorOr<Setting> read_setting_row(const Row& row) {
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
