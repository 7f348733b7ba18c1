// Decoding the arguments by kind, with the reader's own account of what is wrong.
#include "commands/arguments.h"

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

namespace quillmarsh {
namespace {

using nlohmann::json;

// Builds "Invalid argument `<within>.<key>` of command `<command>`: <what>", dropping the prefix
// and its dot when `within` is empty. For example, within "options", key "path" and command "read"
// give "Invalid argument `options.path` of command `read`: ...".
Error reject(const ArgumentSite& site, std::string_view what) {
    std::string text = "Invalid argument `";
    if (!site.within.empty())
        text.append(site.within).append(".");
    text.append(site.key).append("` of command `").append(site.command).append("`: ");
    text.append(what);
    return Error::refusal(std::move(text));
}

// A binary value carries a number as the exact text the page wrote. The view points into that
// value's own bytes, so it is valid only while the json value lives.
std::string_view token_text(const json& marker) {
    const auto& bytes = marker.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A floating-point marker whose text has neither fraction nor exponent: an integer beyond 64 bits.
bool is_big_integer(const json& marker) {
    // For example, "18446744073709551616" has no ".", "e" or "E" and counts as an integer, while
    // "1e400" counts as floating point.
    return token_text(marker).find_first_of(".eE") == std::string_view::npos;
}

// Cuts a quoted excerpt of long strings at a character boundary, so a rejection stays readable
// when the page sent a whole file as text.
std::string quoted_excerpt(const std::string& text) {
    // The limit counts bytes, not characters.
    constexpr std::size_t limit = 40;
    if (text.size() <= limit)
        return json(text).dump();
    std::size_t cut = limit;
    // Steps back while the byte at `cut` is a UTF-8 continuation byte (10xxxxxx), so that the
    // excerpt ends just before a whole character. For example, when a two-byte character starts at
    // byte 39, `cut` becomes 39 and that character is left out. The "..." goes after the closing
    // quote.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return json(text.substr(0, cut)).dump() + "...";
}

// How the reader names a value it found: its JSON type, and for scalars the value itself.
std::string describe(const json& value) {
    // Examples: "boolean `true`", "integer `7`", "string \"abc\"", "list".
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case json::value_t::binary:
        return (is_big_integer(value) ? "integer `" : "floating point `") +
               std::string(token_text(value)) + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        return "string " + quoted_excerpt(value.get_ref<const std::string&>());
    case json::value_t::array:
        return "list";
    case json::value_t::object:
        return "object";
    // A discarded value has no type to name and falls through to the generic word.
    case json::value_t::discarded:
        break;
    }
    return "value";
}

std::string invalid_type(const json& found, std::string_view expected,
                         std::string_view where = {}) {
    // `where` goes between the found value and the expectation: "invalid type: boolean `true` at
    // position 2, expected an integer from 0 to 255".
    std::string text = "invalid type: " + describe(found);
    text.append(where).append(", expected ").append(expected);
    return text;
}

std::string invalid_value(const json& found, std::string_view expected,
                          std::string_view where = {}) {
    std::string text = "invalid value: " + describe(found);
    text.append(where).append(", expected ").append(expected);
    return text;
}

std::string at_position(std::size_t index) {
    return " at position " + std::to_string(index);
}

// The shared first step of every decoder: the value under the key (null when it is absent), or
// the rejection. An absent key is refused when `required`.
ErrorOr<const json*> look_up(const ArgumentSite& site, bool required) {
    // Arguments that are raw bytes or broken JSON are refused before any key is read; only the
    // Object and NoObject forms reach the lookup.
    switch (site.arguments.form()) {
    case CallArguments::Form::RawBytes:
        return reject(site, "expected a JSON value, but the call carried a raw bytes payload");
    case CallArguments::Form::Malformed:
        return reject(site,
                      "the arguments are not valid JSON (" + site.arguments.parse_error() + ")");
    case CallArguments::Form::Object:
    case CallArguments::Form::NoObject:
        break;
    }
    const json* value = site.arguments.find(site.key);
    // An absent optional key comes back as null, not as an error.
    if (value == nullptr && required)
        return reject(site, "the required key is missing");
    return value;
}

// The value under an optional key, or null when the key is absent or holds null.
ErrorOr<const json*> look_up_optional(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up(site, false));
    // Folds an explicit null into absence, so callers of the optional decoders see one case for
    // both.
    return value != nullptr && !value->is_null() ? value : nullptr;
}

// Reads an integer value (of any width) as int64 when it fits; big or fractional ones do not.
std::optional<std::int64_t> as_int64(const json& value) {
    // Unsigned values also count as integers to the library, so they are kept out of this branch
    // and range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        // For example, 9223372036854775808 is above the int64 maximum and gives nothing.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    // Floating values, such as 3.0, and big integers kept as text also give nothing here.
    return std::nullopt;
}

bool is_written_integer(const json& value) {
    // An integer written as text too big for 64 bits is still an integer, so it is refused as a
    // wrong value and not as a wrong type.
    return value.is_number_integer() || (value.is_binary() && is_big_integer(value));
}

constexpr std::string_view kExpectedBytes = "a list of byte values (integers from 0 to 255)";

// The byte list in `value`, which is refused as not being `expected` when it is no list.
ErrorOr<std::vector<std::uint8_t>> byte_list(const ArgumentSite& site, const json& value,
                                             std::string_view expected) {
    constexpr std::string_view expected_element = "an integer from 0 to 255";
    // A value that is not a list fails with the caller's expectation, so decode_string_or_bytes
    // can name both accepted forms.
    if (!value.is_array())
        return reject(site, invalid_type(value, expected));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& element = value[i];
        // A non-integer element, such as 1.5 or "a", is refused as a wrong type, and the message
        // gives its index.
        if (!is_written_integer(element))
            return reject(site, invalid_type(element, expected_element, at_position(i)));
        std::optional<std::int64_t> wide = as_int64(element);
        // An integer outside 0 to 255, such as -1, 256 or one too big for 64 bits, is refused as a
        // wrong value.
        if (!wide || *wide < 0 || *wide > 255)
            return reject(site, invalid_value(element, expected_element, at_position(i)));
        bytes.push_back(static_cast<std::uint8_t>(*wide));
    }
    return bytes;
}

} // namespace

ErrorOr<std::string> decode_string(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up(site, true));
    // A number or a null is refused here; there is no conversion to text.
    if (!value->is_string())
        return reject(site, invalid_type(*value, "a string"));
    return value->get<std::string>();
}

ErrorOr<std::optional<std::string>> decode_optional_string(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    if (value == nullptr)
        return std::optional<std::string>();
    // Absent and null both gave nothing above, so only a present non-string value reaches this
    // refusal.
    if (!value->is_string())
        return reject(site, invalid_type(*value, "a string or null"));
    return std::optional<std::string>(value->get<std::string>());
}

ErrorOr<std::int32_t> decode_int32(const ArgumentSite& site) {
    constexpr std::string_view expected = "a 32-bit integer";
    QM_TRY_ASSIGN(const json* value, look_up(site, true));
    // Floating values are refused as a wrong type even when they are whole, such as 2.0.
    if (!is_written_integer(*value))
        return reject(site, invalid_type(*value, expected));
    std::optional<std::int64_t> wide = as_int64(*value);
    // For example, 2147483648 is an integer but overflows 32 bits, so it is refused as a wrong
    // value.
    if (!wide || *wide < std::numeric_limits<std::int32_t>::min() ||
        *wide > std::numeric_limits<std::int32_t>::max())
        return reject(site, invalid_value(*value, expected));
    return static_cast<std::int32_t>(*wide);
}

ErrorOr<bool> decode_bool(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up(site, true));
    if (!value->is_boolean())
        return reject(site, invalid_type(*value, "a boolean"));
    return value->get<bool>();
}

ErrorOr<std::optional<bool>> decode_optional_bool(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    if (value == nullptr)
        return std::optional<bool>();
    if (!value->is_boolean())
        return reject(site, invalid_type(*value, "a boolean or null"));
    return std::optional<bool>(value->get<bool>());
}

ErrorOr<std::optional<std::vector<std::string>>>
decode_optional_string_list(const ArgumentSite& site) {
    using List = std::optional<std::vector<std::string>>;
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    if (value == nullptr)
        return List();
    if (!value->is_array())
        return reject(site, invalid_type(*value, "a list of strings or null"));
    std::vector<std::string> list;
    list.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const json& element = (*value)[i];
        // The first non-string element ends the decoding, and the message gives its index.
        if (!element.is_string())
            return reject(site, invalid_type(element, "a string", at_position(i)));
        list.push_back(element.get<std::string>());
    }
    return List(std::move(list));
}

ErrorOr<std::vector<std::uint8_t>> decode_bytes(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up(site, true));
    return byte_list(site, *value, kExpectedBytes);
}

ErrorOr<std::string> decode_string_or_bytes(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up(site, true));
    // A string is returned unchanged; only a non-string value is read as a byte list.
    if (value->is_string())
        return value->get<std::string>();
    QM_TRY_ASSIGN(const std::vector<std::uint8_t> bytes,
                  byte_list(site, *value, "a string or " + std::string(kExpectedBytes)));
    // The bytes are copied as they are, so the result need not be valid UTF-8.
    return std::string(bytes.begin(), bytes.end());
}

ErrorOr<CallArguments> decode_optional_object(const ArgumentSite& site) {
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    // An absent or null object becomes an empty object, so callers read every key of it as absent.
    if (value == nullptr)
        return CallArguments(json::object());
    if (!value->is_object())
        return reject(site, invalid_type(*value, "an object or null"));
    return CallArguments(*value);
}

ErrorOr<std::optional<std::vector<CallArguments>>>
decode_optional_object_list(const ArgumentSite& site) {
    using List = std::optional<std::vector<CallArguments>>;
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    if (value == nullptr)
        return List();
    if (!value->is_array())
        return reject(site, invalid_type(*value, "a list of objects or null"));
    std::vector<CallArguments> list;
    list.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const json& element = (*value)[i];
        // The first element that is not an object ends the decoding with its index; no partial
        // list is returned.
        if (!element.is_object())
            return reject(site, invalid_type(element, "an object", at_position(i)));
        list.emplace_back(element);
    }
    return List(std::move(list));
}

ErrorOr<std::optional<std::int64_t>> decode_optional_int64(const ArgumentSite& site) {
    constexpr std::string_view expected = "a 64-bit integer or null";
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    if (value == nullptr)
        return std::optional<std::int64_t>();
    // Floating values, such as 4.0, are refused as a wrong type.
    if (!is_written_integer(*value))
        return reject(site, invalid_type(*value, expected));
    std::optional<std::int64_t> wide = as_int64(*value);
    // Only an integer beyond the int64 range gets here, such as 9223372036854775808 or a big one
    // kept as text.
    if (!wide)
        return reject(site, invalid_value(*value, expected));
    return wide;
}

ErrorOr<std::optional<double>> decode_optional_number(const ArgumentSite& site) {
    constexpr std::string_view expected = "a number or null";
    QM_TRY_ASSIGN(const json* value, look_up_optional(site));
    if (value == nullptr)
        return std::optional<double>();
    double number = 0;
    // Numbers kept as text are parsed here.
    if (value->is_binary()) {
        // A number kept as the text the page wrote; from_chars reads it whatever the locale.
        const std::string_view text = token_text(*value);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must parse and fit a double. "1e400" is out of range and refused, while a
        // big integer such as "18446744073709551616" is read as its nearest double.
        if (error != std::errc() || end != text.data() + text.size())
            return reject(site, invalid_value(*value, expected));
    } else if (value->is_number()) {
        number = value->get<double>();
    } else {
        return reject(site, invalid_type(*value, expected));
    }
    return std::optional<double>(number);
}

// For example, command "save" and field "db" give "The state for argument `db` of command `save`
// is not managed: no note store has been registered".
Error state_not_managed(std::string_view command, std::string_view field) {
    std::string text = "The state for argument `";
    text.append(field).append("` of command `").append(command);
    text.append("` is not managed: no note store has been registered");
    return Error::refusal(std::move(text));
}

} // namespace quillmarsh
