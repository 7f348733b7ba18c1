// Reading a command's arguments: the JSON the page sent, parsed once per call, and one decoder
// per argument kind. Each decoder either gives the typed value or the whole rejection text,
// which names the command and the key; the dispatcher runs them in the command table's order
// and stops at the first that fails.
//
// The kinds and what they accept:
//   string                  a JSON string (the empty string included); absent or null: refused
//   optional string         a JSON string; absent or null: none
//   32-bit integer          a JSON number written without fraction and without exponent, from
//                           -2147483648 to 2147483647; absent or null: refused
//   boolean                 true or false; absent or null: refused
//   optional string list    a JSON array of strings; absent or null: none
//   byte list               a JSON array of integers from 0 to 255 (empty included); absent or
//                           null: refused
// Keys match byte for byte, letter case included; keys a command does not read are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_result.h"
#include "commands/dispatch.h"

namespace quillmarsh {

// The arguments of one call, parsed. Numbers that nlohmann would turn into floating point
// (written with a fraction or an exponent, or integers too large for 64 bits) are kept as the
// text the page wrote, so that the integer kinds can refuse 1.0 and 1e3 and quote them as sent.
class CallArguments {
public:
    explicit CallArguments(const CommandArgs& args);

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

// Where a decoder reads from, and whom its rejection names.
struct ArgumentSite {
    const CallArguments& arguments;
    std::string_view command;
    std::string_view key;
};

CommandResult<std::string> decode_string(const ArgumentSite& site);
CommandResult<std::optional<std::string>> decode_optional_string(const ArgumentSite& site);
CommandResult<std::int32_t> decode_int32(const ArgumentSite& site);
CommandResult<bool> decode_bool(const ArgumentSite& site);
CommandResult<std::optional<std::vector<std::string>>>
decode_optional_string_list(const ArgumentSite& site);
CommandResult<std::vector<std::uint8_t>> decode_bytes(const ArgumentSite& site);

// The rejection for a command whose injected note store is missing.
std::string state_not_managed_message(std::string_view command, std::string_view field);

} // namespace quillmarsh
