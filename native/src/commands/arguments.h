// Reading a call's arguments: one decoder per argument kind over the arguments as parsed once
// (call_arguments.h). Each decoder either gives the typed value or the whole rejection, which
// names the command and the key; the dispatcher runs them in the command table's order and stops
// at the first that fails. The shell's services decode their arguments with the same decoders.
//
// The kinds and what they accept:
//   string                  a JSON string (the empty string included); absent or null: refused
//   optional string         a JSON string; absent or null: none
//   32-bit integer          a JSON number written without fraction and without exponent, from
//                           -2147483648 to 2147483647; absent or null: refused
//   boolean                 true or false; absent or null: refused
//   optional boolean        true or false; absent or null: none
//   optional string list    a JSON array of strings; absent or null: none
//   byte list               a JSON array of integers from 0 to 255 (empty included); absent or
//                           null: refused
//   string or byte list     a JSON string (its UTF-8 bytes) or a byte list; absent or null:
//                           refused
//   optional object         a JSON object, whose keys are decoded in turn; absent or null: an
//                           object without keys
//   optional object list    a JSON array of objects, whose keys are decoded in turn; absent or
//                           null: none
//   optional 64-bit integer a JSON number written without fraction and without exponent, from
//                           -9223372036854775808 to 9223372036854775807; absent or null: none
//   optional number         any JSON number (integers too), as the nearest double; absent or
//                           null: none
// Keys match byte for byte, letter case included; keys a command does not read are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call_arguments.h"
#include "system/error.h"

namespace quillmarsh {

// Where a decoder reads from, and whom its rejection names. For a key of an object nested in
// the arguments, `within` names that object (its key, or its key and its place in a list:
// "filters[1]"), and the rejection names "within.key".
struct ArgumentSite {
    const CallArguments& arguments;
    std::string_view command;
    std::string_view key;
    std::string_view within = {};
};

// The rejections all read
//   Invalid argument `KEY` of command `NAME`: <what is wrong>
// where <what is wrong> for a value of the wrong JSON type or range is the reader's own account:
// "invalid type: null, expected a string", "invalid value: integer `2147483648`, expected a
// 32-bit integer". They are refusals (system/error.h).
ErrorOr<std::string> decode_string(const ArgumentSite& site);
ErrorOr<std::optional<std::string>> decode_optional_string(const ArgumentSite& site);
ErrorOr<std::int32_t> decode_int32(const ArgumentSite& site);
ErrorOr<bool> decode_bool(const ArgumentSite& site);
ErrorOr<std::optional<bool>> decode_optional_bool(const ArgumentSite& site);
ErrorOr<std::optional<std::vector<std::string>>>
decode_optional_string_list(const ArgumentSite& site);
ErrorOr<std::vector<std::uint8_t>> decode_bytes(const ArgumentSite& site);
ErrorOr<std::string> decode_string_or_bytes(const ArgumentSite& site);
ErrorOr<CallArguments> decode_optional_object(const ArgumentSite& site);
ErrorOr<std::optional<std::vector<CallArguments>>>
decode_optional_object_list(const ArgumentSite& site);
ErrorOr<std::optional<std::int64_t>> decode_optional_int64(const ArgumentSite& site);
ErrorOr<std::optional<double>> decode_optional_number(const ArgumentSite& site);

// The rejection for a command whose injected note store is missing.
Error state_not_managed(std::string_view command, std::string_view field);

} // namespace quillmarsh
