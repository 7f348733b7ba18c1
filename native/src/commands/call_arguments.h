// The arguments of one call, parsed once: the JSON that the page sent for one of the program's
// commands, or the object that a shell service was called with. The decoders (arguments.h) read
// them by key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatch.h"

namespace quillmarsh {

// The arguments of one call, parsed. Numbers that nlohmann would turn into floating point
// (written with a fraction or an exponent, or integers too large for 64 bits) are kept as the
// text the page wrote, so that the integer kinds can refuse 1.0 and 1e3 and quote them as sent.
class CallArguments {
public:
    explicit CallArguments(const CommandArgs& args);
    // Arguments already parsed (a service's, or an object nested in them): an object gives its
    // keys, anything else none. Floating-point numbers stay nlohmann's own.
    explicit CallArguments(nlohmann::json root);

    enum class Form {
        Object,    // a JSON object: keys are looked up in it
        NoObject,  // no arguments, or a JSON value that is not an object: no key is present
        RawBytes,  // a raw-bytes payload: every argument read from it is refused
        Malformed, // text that is not JSON: every argument read from it is refused
    };
    Form form() const { return m_form; }
    const std::string& parse_error() const { return m_parse_error; }

    // The value under `key`, or null when the key is absent (Form::Object only).
    const nlohmann::json* find(std::string_view key) const;
    // The parsed value itself (null unless Form::Object or Form::NoObject).
    const nlohmann::json& root() const { return m_root; }

private:
    Form m_form = Form::NoObject;
    nlohmann::json m_root;
    std::string m_parse_error;
};

// The arguments as the page's own calls write them, read fast: a JSON object whose values are
// texts, integers, booleans, null or lists of those. Puts into `root` the value that the full
// reading gives (the same kinds of number too, but for -0, which is read as the 0 written
// without a sign) and answers true; answers false for any other text, valid or not, which the
// full reading then reads (and rejects with its own account).
bool read_plain_object(std::string_view text, nlohmann::json& root);

// The text under `key` in the JSON object `text`, found without reading the rest into values:
// none when `text` is not a valid JSON object, or the key is absent, repeated or not a string.
// A quick look, for the command queue: the call's own reading still decides what it holds.
std::optional<std::string> object_text(std::string_view text, std::string_view key);

} // namespace quillmarsh
