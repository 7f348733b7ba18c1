// Parsing a call's arguments once. The page's own calls are read by simdjson
// (`read_plain_object`), many times faster on the megabyte of a big page's save. Any other text
// is read with nlohmann-json, whose accounts of bad JSON the page gets; it parses through the SAX
// interface so that numbers nlohmann would store as floating point keep the text the page wrote,
// and everything else lands in an ordinary nlohmann DOM.
#include "commands/call_arguments.h"

#include <simdjson.h>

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

// Parses `text` as a JSON object with this thread's parser. One parser per thread keeps its
// buffers from call to call, as long as they are no bigger than a big page's save needs: after a
// bigger text (an attachment's bytes) they go. What `use` is given lives only during the call.
template <typename Use>
bool with_parsed_object(std::string_view text, Use&& use) {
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
    return use(object);
}

} // namespace

std::optional<std::string> object_text(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    const bool once = with_parsed_object(text, [&](simdjson::dom::object object) {
        int times = 0;
        for (const simdjson::dom::key_value_pair field : object) {
            if (field.key != key)
                continue;
            std::string_view value;
            if (++times > 1 || field.value.get(value) != simdjson::SUCCESS)
                return false;
            found.emplace(value);
        }
        return times == 1;
    });
    return once ? found : std::nullopt;
}

bool read_plain_object(std::string_view text, nlohmann::json& root) {
    return with_parsed_object(text, [&](simdjson::dom::object object) {
        json result = json::object();
        for (const simdjson::dom::key_value_pair field : object) {
            json value;
            if (!read_plain_value(field.value, value, false))
                return false;
            result[std::string(field.key)] =
                std::move(value); // a repeated key keeps its last value
        }
        root = std::move(result);
        return true;
    });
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

CallArguments::CallArguments(nlohmann::json root)
    : m_form(root.is_object() ? Form::Object : Form::NoObject), m_root(std::move(root)) {}

} // namespace quillmarsh
