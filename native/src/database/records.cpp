// What the field tables give each record: its JSON text (and a guess of its length, so that a
// list is written into one buffer), its row reader and its signature, by kind of field; and the
// stored form of tag lists.
//
// The JSON is written straight into the output text, field by field in declared order, with no
// white space; texts go through the one JSON string writer (system/json_string.h).
#include "database/records.h"

#include "database/statement.h"
#include "system/json_string.h"
#include "system/unicode.h"

#include <array>
#include <charconv>
#include <type_traits>
#include <utility>

namespace quillmarsh {
namespace {

// ---- JSON values, one overload per member type ---------------------------------------------

void append_value(std::string& out, const std::string& text) {
    append_json_string(out, text);
}

void append_value(std::string& out, const std::optional<std::string>& text) {
    if (text)
        append_json_string(out, *text);
    else
        out += "null";
}

void append_value(std::string& out, std::int64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

void append_value(std::string& out, std::int32_t value) {
    append_value(out, static_cast<std::int64_t>(value));
}

void append_value(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_value(std::string& out, const std::vector<std::string>& texts) {
    out += '['; // an array even when empty
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ',';
        append_json_string(out, texts[i]);
    }
    out += ']';
}

// A guess at a value's JSON length, for texts a quarter over their own for quotes and escapes,
// so that a list is usually written into one buffer without growing it on the way. A guess too
// high only leaves capacity unused until the reply is freed; one too low makes the text writer
// grow the buffer.
std::size_t guess(const std::string& text) {
    return text.size() + text.size() / 4 + 2;
}
std::size_t guess(const std::optional<std::string>& text) {
    return text ? guess(*text) : 4;
}
std::size_t guess(std::int32_t) {
    return 11;
}
std::size_t guess(std::int64_t) {
    return 20;
}
std::size_t guess(bool) {
    return 5;
}
std::size_t guess(const std::vector<std::string>& texts) {
    std::size_t size = 2;
    for (const std::string& text : texts)
        size += guess(text) + 1;
    return size;
}

template <typename Record>
void write_json(const Record& record, std::string& out) {
    out += '{';
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((out += std::get<I>(record_fields<Record>).lead.substr(I == 0 ? 1 : 0),
          append_value(out, record.*RecordField<Record, I>::member)),
         ...);
    }
    (std::make_index_sequence<record_field_count<Record>>{});
    out += '}';
}

template <typename Record>
std::size_t json_size_guess(const Record& record) {
    // The braces and every key with its punctuation, counted exactly; the values guessed.
    static constexpr std::size_t frame =
        std::apply([](const auto&... field) { return (std::size_t{2} + ... + field.lead.size()); },
                   record_fields<Record>);
    return std::apply(
        [&](const auto&... field) {
            return (frame + ... + guess(record.*std::remove_cvref_t<decltype(field)>::member));
        },
        record_fields<Record>);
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
        write_json(records[i], out);
    }
    out += ']';
    return out;
}

// ---- row reading, one overload per kind ------------------------------------------------------

ErrorOr<std::string> read_column(const Row& row, int index, field_kind::Id) {
    return row.text(index);
}
ErrorOr<std::string> read_column(const Row& row, int index, field_kind::Text) {
    return row.text(index);
}
ErrorOr<std::string> read_column(const Row& row, int index, field_kind::Stamp) {
    return row.text(index);
}
ErrorOr<std::optional<std::string>> read_column(const Row& row, int index,
                                                field_kind::OptionalText) {
    return row.optional_text(index);
}
ErrorOr<std::int32_t> read_column(const Row& row, int index, field_kind::Int32) {
    return row.int32(index);
}
ErrorOr<std::int64_t> read_column(const Row& row, int index, field_kind::Int64) {
    return row.int64(index);
}
ErrorOr<bool> read_column(const Row& row, int index, field_kind::Flag) {
    QM_TRY_ASSIGN(const std::int32_t stored, row.int32(index));
    return stored != 0;
}
ErrorOr<std::vector<std::string>> read_column(const Row& row, int index, field_kind::Tags) {
    QM_TRY_ASSIGN(const std::optional<std::string> stored, row.optional_text(index));
    return parse_tags(stored);
}

// The kinds whose stored value is converted on reading; their columns are read first, so that
// their errors win over the plain columns' of the same row.
template <typename Kind>
constexpr bool converted_on_reading =
    std::is_same_v<Kind, field_kind::Flag> || std::is_same_v<Kind, field_kind::Tags>;

template <typename Record>
ErrorOr<Record> read_row(const Row& row) {
    Record record;
    std::optional<Error> failure;
    const auto read = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        using F = RecordField<Record, I>;
        auto value = read_column(row, static_cast<int>(I), typename F::kind{});
        if (value.is_error()) {
            failure.emplace(value.release_error());
            return false;
        }
        record.*F::member = value.release_value();
        return true;
    };
    const bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        constexpr std::array<bool, sizeof...(I)> first = {
            converted_on_reading<typename RecordField<Record, I>::kind>...};
        return ((!first[I] || read(std::integral_constant<std::size_t, I>{})) && ...) &&
               ((first[I] || read(std::integral_constant<std::size_t, I>{})) && ...);
    }
    (std::make_index_sequence<record_field_count<Record>>{});
    if (!complete)
        return std::move(*failure);
    return record;
}

template <typename Record>
RecordSignature signature_of() {
    RecordSignature signature{RecordFields<Record>::record, {}};
    std::apply(
        [&](const auto&... field) {
            (signature.fields.push_back(
                 {field.key, std::remove_cvref_t<decltype(field)>::kind::name,
                  std::remove_cvref_t<decltype(field)>::kind::optional, field.note}),
             ...);
        },
        record_fields<Record>);
    return signature;
}

} // namespace

#define QM_RECORD_JSON(Record)                                                                     \
    void Record::to_json(std::string& out) const {                                                 \
        write_json(*this, out);                                                                    \
    }                                                                                              \
    std::string Record::to_json() const {                                                          \
        std::string out;                                                                           \
        out.reserve(json_size_guess(*this));                                                       \
        write_json(*this, out);                                                                    \
        return out;                                                                                \
    }                                                                                              \
    std::string to_json(const std::vector<Record>& records) {                                      \
        return list_json(records);                                                                 \
    }
QM_RECORD_JSON(Workspace)
QM_RECORD_JSON(Page)
QM_RECORD_JSON(Todo)
QM_RECORD_JSON(Attachment)
QM_RECORD_JSON(Setting)
#undef QM_RECORD_JSON

std::string to_json(const std::optional<Page>& page) {
    return page ? page->to_json() : std::string("null");
}

ErrorOr<Workspace> read_workspace_row(const Row& row) {
    return read_row<Workspace>(row);
}
ErrorOr<Page> read_page_row(const Row& row) {
    return read_row<Page>(row);
}
ErrorOr<Todo> read_todo_row(const Row& row) {
    return read_row<Todo>(row);
}
ErrorOr<Attachment> read_attachment_row(const Row& row) {
    return read_row<Attachment>(row);
}
ErrorOr<Setting> read_setting_row(const Row& row) {
    return read_row<Setting>(row);
}

const std::vector<RecordSignature>& record_signatures() {
    static const std::vector<RecordSignature> signatures = {
        signature_of<Workspace>(), signature_of<Page>(), signature_of<Todo>(),
        signature_of<Attachment>(), signature_of<Setting>()};
    return signatures;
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

std::vector<std::string> normalize_tags(const std::vector<std::string>& tags) {
    std::vector<std::string> cleaned;
    cleaned.reserve(tags.size());
    for (const std::string& tag : tags) {
        const std::string_view trimmed = unicode::trim_white_space(tag);
        if (!trimmed.empty())
            cleaned.emplace_back(trimmed);
    }
    return cleaned;
}

} // namespace quillmarsh
