// The five records that carry rows of the note store between the database, the commands and
// the page: how a row is read into each of them, how a to-do's tag list lives in one text
// column, and the compact JSON text that each record becomes on its way to the page.
//
// Each record's fields are described once, in the field lists below; the struct's members, the
// JSON writer and its size guess, the row reader, the values that the store binds (database/
// record_statements.h) and the page's own types (web/src/store/types.ts, which native/tools
// writes from `record_signatures()`) all follow from them. Records are plain values that own
// their texts and check nothing.
#pragma once

#include "system/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace quillmarsh {

class Row;

// The kinds of field: the member's type, and the kind's name and optionality as
// `record_signatures()` shows them. How each kind is read, bound and written is in records.cpp
// and database/record_statements.h.
namespace field_kind {
// The record's identifier: text that the store selects the row by (for a new record a version 4
// UUID in lower-case hyphenated text, made by the create command).
struct Id {
    using Member = std::string;
    static constexpr std::string_view name = "identifier";
    static constexpr bool optional = false;
};
struct Text {
    using Member = std::string;
    static constexpr std::string_view name = "text";
    static constexpr bool optional = false;
};
// Absent is NULL in the database and null in JSON.
struct OptionalText {
    using Member = std::optional<std::string>;
    static constexpr std::string_view name = "text";
    static constexpr bool optional = true;
};
struct Int32 {
    using Member = std::int32_t;
    static constexpr std::string_view name = "32-bit integer";
    static constexpr bool optional = false;
};
struct Int64 {
    using Member = std::int64_t;
    static constexpr std::string_view name = "64-bit integer";
    static constexpr bool optional = false;
};
// Stored as the integer 1 or 0; any stored integer but 0 reads as true.
struct Flag {
    using Member = bool;
    static constexpr std::string_view name = "boolean";
    static constexpr bool optional = false;
};
// Stored as one text, the tags joined with "," (see `parse_tags` and `join_tags`).
struct Tags {
    using Member = std::vector<std::string>;
    static constexpr std::string_view name = "list of texts";
    static constexpr bool optional = false;
};
// A `now_rfc3339` text: the creation, or the last update, which the store's updates stamp.
struct Stamp {
    using Member = std::string;
    static constexpr std::string_view name = "timestamp";
    static constexpr bool optional = false;
};
} // namespace field_kind

// One field of a record: its member, its kind, its JSON key (which is also its column name), and
// what it holds where its name and kind do not say it all.
template <auto Member, typename Kind>
struct Field {
    using kind = Kind;
    static constexpr auto member = Member;
    std::string_view key;
    std::string_view lead; // `,"key":`, what goes before the value in the record's JSON object
    std::string_view note;
};

// A record's fields in declared order, as `RecordFields<Record>::fields` (a tuple of `Field`s).
template <typename Record>
struct RecordFields;

// The field lists: FIELD(name, kind, note), in declared order, which is also the order of the
// keys in the JSON object and of the columns in the store's statements.
#define QM_WORKSPACE_FIELDS(FIELD)                                                                 \
    FIELD(id, Id, "")                                                                              \
    FIELD(name, Text, "The display name.")                                                         \
    FIELD(icon, OptionalText, "Icon text chosen by the page.")                                     \
    FIELD(parent_id, OptionalText, "The parent workspace's id; nothing checks that it names one.") \
    FIELD(position, Int32, "Ordering key among siblings.")                                         \
    FIELD(created_at, Stamp, "")                                                                   \
    FIELD(updated_at, Stamp, "")

#define QM_PAGE_FIELDS(FIELD)                                                                      \
    FIELD(id, Id, "")                                                                              \
    FIELD(title, Text, "")                                                                         \
    FIELD(content, OptionalText,                                                                   \
          "The editor document as compact JSON text, kept verbatim; null until the page is "       \
          "first edited.")                                                                         \
    FIELD(workspace_id, OptionalText,                                                              \
          "The workspace that holds the page; the store refuses an "                               \
          "id that names no workspace.")                                                           \
    FIELD(parent_page_id, OptionalText, "The parent page's id; nothing checks that it names one.") \
    FIELD(position, Int32, "Ordering key among siblings.")                                         \
    FIELD(created_at, Stamp, "")                                                                   \
    FIELD(updated_at, Stamp, "")

#define QM_TODO_FIELDS(FIELD)                                                                      \
    FIELD(id, Id, "")                                                                              \
    FIELD(title, Text, "")                                                                         \
    FIELD(completed, Flag, "")                                                                     \
    FIELD(position, Int32, "Ordering key.")                                                        \
    FIELD(due_date, OptionalText,                                                                  \
          "A calendar date, year-month-day, as the page writes it (stored verbatim); null when "   \
          "the to-do has none.")                                                                   \
    FIELD(tags, Tags, "The tags in their order; stored joined with \",\".")                        \
    FIELD(created_at, Stamp, "")                                                                   \
    FIELD(updated_at, Stamp, "")

#define QM_ATTACHMENT_FIELDS(FIELD)                                                                \
    FIELD(id, Id, "")                                                                              \
    FIELD(page_id, Text,                                                                           \
          "The page that the file belongs to; the store refuses an id that names "                 \
          "no page.")                                                                              \
    FIELD(filename, Text, "The file's name as the page gave it.")                                  \
    FIELD(filepath, Text, "The stored file's full path.")                                          \
    FIELD(mimetype, OptionalText, "The media type as the page gave it.")                           \
    FIELD(size, Int64, "The file's length in bytes.")                                              \
    FIELD(created_at, Stamp, "")

#define QM_SETTING_FIELDS(FIELD)                                                                   \
    FIELD(key, Text, "")                                                                           \
    FIELD(value, Text, "")

#define QM_RECORD_MEMBER(name, kind, note) field_kind::kind::Member name{};
#define QM_RECORD_FIELD(name, kind, note)                                                          \
    Field<&Self::name, field_kind::kind>{#name, ",\"" #name "\":", note},
#define QM_RECORD_FIELDS(Record, FIELDS)                                                           \
    template <>                                                                                    \
    struct RecordFields<Record> {                                                                  \
        using Self = Record;                                                                       \
        static constexpr std::string_view record = #Record;                                        \
        static constexpr std::tuple fields{FIELDS(QM_RECORD_FIELD)};                               \
    };

// Each record appends its JSON object to `out` with `to_json(out)`, or gives it as a text.
struct Workspace {
    QM_WORKSPACE_FIELDS(QM_RECORD_MEMBER)

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};
QM_RECORD_FIELDS(Workspace, QM_WORKSPACE_FIELDS)

struct Page {
    QM_PAGE_FIELDS(QM_RECORD_MEMBER)

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};
QM_RECORD_FIELDS(Page, QM_PAGE_FIELDS)

struct Todo {
    QM_TODO_FIELDS(QM_RECORD_MEMBER)

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};
QM_RECORD_FIELDS(Todo, QM_TODO_FIELDS)

struct Attachment {
    QM_ATTACHMENT_FIELDS(QM_RECORD_MEMBER)

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};
QM_RECORD_FIELDS(Attachment, QM_ATTACHMENT_FIELDS)

struct Setting {
    QM_SETTING_FIELDS(QM_RECORD_MEMBER)

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};
QM_RECORD_FIELDS(Setting, QM_SETTING_FIELDS)

#undef QM_RECORD_MEMBER
#undef QM_RECORD_FIELD
#undef QM_RECORD_FIELDS

// The field table of `Record`, its number of fields, and the type of its field at `I`.
template <typename Record>
inline constexpr const auto& record_fields = RecordFields<Record>::fields;
template <typename Record>
inline constexpr std::size_t record_field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<Record>::fields)>>;
template <typename Record, std::size_t I>
using RecordField = std::remove_cvref_t<
    std::tuple_element_t<I, std::remove_cvref_t<decltype(RecordFields<Record>::fields)>>>;

// The field tables as data, for the tools that write the page's types and for tests.
struct FieldSignature {
    std::string_view key;  // the JSON key, which is also the column name
    std::string_view kind; // "identifier", "text", "32-bit integer", "64-bit integer", "boolean",
                           // "list of texts", "timestamp"
    bool optional;         // absent values are NULL in the database and null in JSON
    std::string_view note; // what the field holds, or empty
};

struct RecordSignature {
    std::string_view name; // "Workspace", "Page", "Todo", "Attachment", "Setting"
    std::vector<FieldSignature> fields;
};

// The five records in the order above, each with its fields in declared order.
const std::vector<RecordSignature>& record_signatures();

// Row readers. Each reads the current row of a statement whose result columns are the record's
// fields in declared order. Columns are read one at a time, the fields whose stored value is
// converted (a to-do's `completed` and `tags`) first, then the others in order; the first column
// that does not fit its field decides the error and the rest of the row is not read.
[[nodiscard]] ErrorOr<Workspace> read_workspace_row(const Row& row);
[[nodiscard]] ErrorOr<Page> read_page_row(const Row& row);
[[nodiscard]] ErrorOr<Todo> read_todo_row(const Row& row);
[[nodiscard]] ErrorOr<Attachment> read_attachment_row(const Row& row);
[[nodiscard]] ErrorOr<Setting> read_setting_row(const Row& row);

// The tag list stored in `tags`: absent or empty text gives no tags; otherwise the text is split
// at every ",", each piece loses the Unicode White_Space at both of its ends, and the pieces left
// empty are dropped. Order, duplicates and letter case are kept.
[[nodiscard]] std::vector<std::string> parse_tags(const std::optional<std::string>& stored);

// The text stored for a tag list: the tags joined with "," and nothing else. Nothing is escaped,
// so a tag holding "," reads back as several tags.
[[nodiscard]] std::string join_tags(const std::vector<std::string>& tags);

// The clean-up that the commands give the tags that the page sends: removes Unicode White_Space
// from both ends of each tag and drops the tags left empty; keeps the rest in order, duplicates,
// inner white space, letter case and commas included.
[[nodiscard]] std::vector<std::string> normalize_tags(const std::vector<std::string>& tags);

// A list of records as a JSON array ("[]" when empty), written into one buffer sized up front.
[[nodiscard]] std::string to_json(const std::vector<Workspace>& records);
[[nodiscard]] std::string to_json(const std::vector<Page>& records);
[[nodiscard]] std::string to_json(const std::vector<Todo>& records);
[[nodiscard]] std::string to_json(const std::vector<Attachment>& records);
[[nodiscard]] std::string to_json(const std::vector<Setting>& records);

// A page or its absence (null).
[[nodiscard]] std::string to_json(const std::optional<Page>& page);

} // namespace quillmarsh
