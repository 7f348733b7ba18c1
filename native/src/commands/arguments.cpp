// Parsing a call's arguments and decoding them by kind. The page's own calls are read by
// simdjson (`read_plain_object`), many times faster on the megabyte of a big page's save. Any
// other text is read with nlohmann-json, whose accounts of bad JSON the page gets; it parses
// through the SAX interface so that numbers nlohmann would store as floating point keep the
// text the page wrote, and everything else lands in an ordinary nlohmann DOM. The rejection
// texts all read
//   Invalid argument `KEY` of command `NAME`: <what is wrong>
// where <what is wrong> for a value of the wrong JSON type or range is the reader's own
// account: "invalid type: null, expected a string", "invalid value: integer `2147483648`,
// expected a 32-bit integer".
#include "commands/arguments.h"

#include <simdjson.h>

#include <limits>
#include <utility>

namespace quillmarsh {
namespace {

using nlohmann::json;

// Builds the DOM from nlohmann's SAX events. A floating-point token is stored as a binary
// value holding the token's text: JSON text can never produce a binary value, so the marker is
// unambiguous, and no argument kind accepts a floating-point number anyway.
class DomBuilder final : public nlohmann::json_sax<json> {
public:
    explicit DomBuilder(json& root) : m_root(root) {}

    const std::string& error() const { return m_error; }

    bool null() override {
        place(nullptr);
        return true;
    }
    bool boolean(bool value) override {
        place(value);
        return true;
    }
    bool number_integer(number_integer_t value) override {
        place(value);
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        place(value);
        return true;
    }
    bool number_float(number_float_t, const string_t& text) override {
        place(json::binary(json::binary_t::container_type(text.begin(), text.end())));
        return true;
    }
    bool string(string_t& value) override {
        place(std::move(value));
        return true;
    }
    bool binary(binary_t& value) override {
        place(json::binary(std::move(value)));
        return true;
    }
    bool start_object(std::size_t) override {
        m_open.push_back(place(json::object()));
        return true;
    }
    bool key(string_t& key) override {
        m_key = std::move(key);
        return true;
    }
    bool end_object() override {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        m_open.push_back(place(json::array()));
        return true;
    }
    bool end_array() override {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        m_error = e.what();
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the page's
        // reader needs only the sentence after it.
        if (auto close = m_error.find("] ");
            m_error.starts_with("[json.exception.") && close != std::string::npos)
            m_error.erase(0, close + 2);
        return false;
    }

private:
    // Puts `value` where the parser stands: the root, the end of the open array, or the open
    // object's pending key (a repeated key keeps its last value). Returns where it went; that
    // address stays valid while the value is the innermost open container.
    json* place(json value) {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        json& container = *m_open.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json& slot = container[m_key];
        slot = std::move(value);
        return &slot;
    }

    json& m_root;
    std::vector<json*> m_open;
    std::string m_key;
    std::string m_error;
};

std::string reject(const ArgumentSite& site, std::string_view what) {
    std::string text = "Invalid argument `";
    text.append(site.key).append("` of command `").append(site.command).append("`: ");
    text.append(what);
    return text;
}

std::string_view token_text(const json& marker) {
    const auto& bytes = marker.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A floating-point marker whose text has neither fraction nor exponent: an integer beyond 64 bits.
bool is_big_integer(const json& marker) {
    return token_text(marker).find_first_of(".eE") == std::string_view::npos;
}

// Cuts a quoted excerpt of long strings at a character boundary, so a rejection stays readable
// when the page sent a whole file as text.
std::string quoted_excerpt(const std::string& text) {
    constexpr std::size_t limit = 40;
    if (text.size() <= limit)
        return json(text).dump();
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return json(text.substr(0, cut)).dump() + "...";
}

// How the reader names a value it found: its JSON type, and for scalars the value itself.
std::string describe(const json& value) {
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
    case json::value_t::discarded:
        break;
    }
    return "value";
}

std::string invalid_type(const json& found, std::string_view expected,
                         std::string_view where = {}) {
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

// The shared first step of every decoder: the value under the key, or the rejection. An absent
// key is refused when `required`; otherwise it gives no value and no rejection.
struct Lookup {
    const json* value = nullptr;
    std::optional<std::string> rejection;
};

Lookup look_up(const ArgumentSite& site, bool required) {
    switch (site.arguments.form()) {
    case CallArguments::Form::RawBytes:
        return {nullptr,
                reject(site, "expected a JSON value, but the call carried a raw bytes payload")};
    case CallArguments::Form::Malformed:
        return {nullptr, reject(site, "the arguments are not valid JSON (" +
                                          site.arguments.parse_error() + ")")};
    case CallArguments::Form::Object:
    case CallArguments::Form::NoObject:
        break;
    }
    const json* value = site.arguments.find(site.key);
    if (value == nullptr && required)
        return {nullptr, reject(site, "the required key is missing")};
    return {value, std::nullopt};
}

// Reads an integer value (of any width) as int64 when it fits; big or fractional ones do not.
std::optional<std::int64_t> as_int64(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

bool is_written_integer(const json& value) {
    return value.is_number_integer() || (value.is_binary() && is_big_integer(value));
}

// One value of a plain object, or of a list in it; false for any other kind.
bool read_plain_value(simdjson::dom::element value, json& out, bool in_list) {
    using Type = simdjson::dom::element_type;
    switch (value.type()) {
    case Type::STRING: {
        std::string_view text;
        if (value.get(text) != simdjson::SUCCESS)
            return false;
        out = std::string(text);
        return true;
    }
    case Type::INT64: {
        // The full reading keeps integers written without a sign as unsigned.
        std::int64_t number = 0;
        if (value.get(number) != simdjson::SUCCESS)
            return false;
        out = number >= 0 ? json(static_cast<std::uint64_t>(number)) : json(number);
        return true;
    }
    case Type::UINT64: {
        std::uint64_t number = 0;
        if (value.get(number) != simdjson::SUCCESS)
            return false;
        out = number;
        return true;
    }
    case Type::BOOL: {
        bool flag = false;
        if (value.get(flag) != simdjson::SUCCESS)
            return false;
        out = flag;
        return true;
    }
    case Type::NULL_VALUE:
        out = nullptr;
        return true;
    case Type::ARRAY: {
        simdjson::dom::array list;
        if (in_list || value.get(list) != simdjson::SUCCESS)
            return false;
        out = json::array();
        for (const simdjson::dom::element element : list) {
            json item;
            if (!read_plain_value(element, item, true))
                return false;
            out.push_back(std::move(item));
        }
        return true;
    }
    case Type::DOUBLE: // kept as its text by the full reading
    case Type::OBJECT:
        return false;
    }
    return false;
}

} // namespace

bool read_plain_object(std::string_view text, nlohmann::json& root) {
    // One parser per thread keeps its buffers from call to call, as long as they are no bigger
    // than a big page's save needs: after a bigger text (an attachment's bytes) they go.
    constexpr std::size_t kKeptCapacity = std::size_t{8} << 20;
    thread_local simdjson::dom::parser parser;
    struct Trim {
        ~Trim() {
            if (parser.capacity() > kKeptCapacity)
                parser = simdjson::dom::parser{};
        }
    } trim;
    simdjson::dom::object object;
    if (parser.parse(text.data(), text.size(), true).get(object) != simdjson::SUCCESS)
        return false;
    json result = json::object();
    for (const simdjson::dom::key_value_pair field : object) {
        json value;
        if (!read_plain_value(field.value, value, false))
            return false;
        result[std::string(field.key)] = std::move(value); // a repeated key keeps its last value
    }
    root = std::move(result);
    return true;
}

CallArguments::CallArguments(const CommandArgs& args) {
    if (args.kind == CommandArgs::Kind::RawBytes) {
        m_form = Form::RawBytes;
        return;
    }
    if (args.json.find_first_not_of(" \t\r\n") == std::string::npos) {
        m_form = Form::NoObject;
        return;
    }
    if (read_plain_object(args.json, m_root)) {
        m_form = Form::Object;
        return;
    }
    DomBuilder builder(m_root);
    if (!json::sax_parse(args.json, &builder)) {
        m_form = Form::Malformed;
        m_parse_error = builder.error();
        m_root = nullptr;
        return;
    }
    m_form = m_root.is_object() ? Form::Object : Form::NoObject;
}

const nlohmann::json* CallArguments::find(std::string_view key) const {
    if (m_form != Form::Object)
        return nullptr;
    auto it = m_root.find(key);
    return it == m_root.end() ? nullptr : &*it;
}

CommandResult<std::string> decode_string(const ArgumentSite& site) {
    Lookup found = look_up(site, true);
    if (found.rejection)
        return CommandError{*found.rejection};
    if (!found.value->is_string())
        return CommandError{reject(site, invalid_type(*found.value, "a string"))};
    return found.value->get<std::string>();
}

CommandResult<std::optional<std::string>> decode_optional_string(const ArgumentSite& site) {
    Lookup found = look_up(site, false);
    if (found.rejection)
        return CommandError{*found.rejection};
    if (found.value == nullptr || found.value->is_null())
        return std::optional<std::string>();
    if (!found.value->is_string())
        return CommandError{reject(site, invalid_type(*found.value, "a string or null"))};
    return std::optional<std::string>(found.value->get<std::string>());
}

CommandResult<std::int32_t> decode_int32(const ArgumentSite& site) {
    constexpr std::string_view expected = "a 32-bit integer";
    Lookup found = look_up(site, true);
    if (found.rejection)
        return CommandError{*found.rejection};
    const json& value = *found.value;
    if (!is_written_integer(value))
        return CommandError{reject(site, invalid_type(value, expected))};
    std::optional<std::int64_t> wide = as_int64(value);
    if (!wide || *wide < std::numeric_limits<std::int32_t>::min() ||
        *wide > std::numeric_limits<std::int32_t>::max())
        return CommandError{reject(site, invalid_value(value, expected))};
    return static_cast<std::int32_t>(*wide);
}

CommandResult<bool> decode_bool(const ArgumentSite& site) {
    Lookup found = look_up(site, true);
    if (found.rejection)
        return CommandError{*found.rejection};
    if (!found.value->is_boolean())
        return CommandError{reject(site, invalid_type(*found.value, "a boolean"))};
    return found.value->get<bool>();
}

CommandResult<std::optional<std::vector<std::string>>>
decode_optional_string_list(const ArgumentSite& site) {
    using List = std::optional<std::vector<std::string>>;
    Lookup found = look_up(site, false);
    if (found.rejection)
        return CommandError{*found.rejection};
    if (found.value == nullptr || found.value->is_null())
        return List();
    if (!found.value->is_array())
        return CommandError{reject(site, invalid_type(*found.value, "a list of strings or null"))};
    std::vector<std::string> list;
    list.reserve(found.value->size());
    for (std::size_t i = 0; i < found.value->size(); ++i) {
        const json& element = (*found.value)[i];
        if (!element.is_string())
            return CommandError{reject(site, invalid_type(element, "a string", at_position(i)))};
        list.push_back(element.get<std::string>());
    }
    return List(std::move(list));
}

CommandResult<std::vector<std::uint8_t>> decode_bytes(const ArgumentSite& site) {
    constexpr std::string_view expected = "a list of byte values (integers from 0 to 255)";
    constexpr std::string_view expected_element = "an integer from 0 to 255";
    Lookup found = look_up(site, true);
    if (found.rejection)
        return CommandError{*found.rejection};
    if (!found.value->is_array())
        return CommandError{reject(site, invalid_type(*found.value, expected))};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(found.value->size());
    for (std::size_t i = 0; i < found.value->size(); ++i) {
        const json& element = (*found.value)[i];
        if (!is_written_integer(element))
            return CommandError{
                reject(site, invalid_type(element, expected_element, at_position(i)))};
        std::optional<std::int64_t> wide = as_int64(element);
        if (!wide || *wide < 0 || *wide > 255)
            return CommandError{
                reject(site, invalid_value(element, expected_element, at_position(i)))};
        bytes.push_back(static_cast<std::uint8_t>(*wide));
    }
    return bytes;
}

std::string state_not_managed_message(std::string_view command, std::string_view field) {
    std::string text = "The state for argument `";
    text.append(field).append("` of command `").append(command);
    text.append("` is not managed: no note store has been registered");
    return text;
}

} // namespace quillmarsh
