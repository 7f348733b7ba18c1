// The five records that carry rows of the note store between the database, the commands and
// the page: how a row is read into each of them, how a to-do's tag list lives in one text
// column, and the compact JSON text that each record becomes on its way to the page.
//
// Records are plain values that own their texts and check nothing; every field name equals its
// column name and its JSON key, and the field order is the order of the keys in the JSON object.
#pragma once

#include "system/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class Row;

struct Workspace {
    std::string id;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> parent_id; // names a workspace by convention only; nothing checks it
    std::int32_t position = 0;
    std::string created_at;
    std::string updated_at;

    // Appends the record's JSON object to `out`.
    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};

struct Page {
    std::string id;
    std::string title;
    std::optional<std::string> content; // the editor document as JSON text, kept verbatim
    std::optional<std::string> workspace_id;
    std::optional<std::string> parent_page_id; // not checked against `pages`
    std::int32_t position = 0;
    std::string created_at;
    std::string updated_at;

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};

struct Todo {
    std::string id;
    std::string title;
    bool completed = false;
    std::int32_t position = 0;
    std::optional<std::string> due_date; // stored verbatim; the page writes year-month-day
    std::vector<std::string> tags;       // stored joined with ","; see parse_tags
    std::string created_at;
    std::string updated_at;

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};

struct Attachment {
    std::string id;
    std::string page_id;
    std::string filename; // the file's name as the page gave it
    std::string filepath; // full path of the stored file
    std::optional<std::string> mimetype;
    std::int64_t size = 0; // bytes
    std::string created_at;

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};

struct Setting {
    std::string key;
    std::string value;

    void to_json(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
};

// Row readers. Each reads the current row of a statement whose result columns are the record's
// fields in declared order. Columns are read one at a time (for a to-do: `completed`, `tags`,
// then the rest in order); the first column that does not fit its field decides the error and
// the rest of the row is not read.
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

// Appends `text` to `out` as a JSON string: `"` and `\` escaped, U+0008/09/0A/0C/0D as \b \t \n
// \f \r, other characters below U+0020 as \u00xx (lower-case hex), everything else unchanged;
// each maximal ill-formed UTF-8 piece becomes one U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// A list of records as a JSON array ("[]" when empty), written into one buffer sized up front.
[[nodiscard]] std::string to_json(const std::vector<Workspace>& records);
[[nodiscard]] std::string to_json(const std::vector<Page>& records);
[[nodiscard]] std::string to_json(const std::vector<Todo>& records);
[[nodiscard]] std::string to_json(const std::vector<Attachment>& records);
[[nodiscard]] std::string to_json(const std::vector<Setting>& records);

// A page or its absence (null).
[[nodiscard]] std::string to_json(const std::optional<Page>& page);

} // namespace quillmarsh
