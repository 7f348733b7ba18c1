// Texts as JSON strings: the one writer of them, shared by the records' JSON, the commands'
// text replies and the test bridge.
#pragma once

#include <string>
#include <string_view>

namespace quillmarsh {

// Appends `text` to `out` as a JSON string: `"` and `\` escaped, U+0008/09/0A/0C/0D as \b \t \n
// \f \r, other characters below U+0020 as \u00xx (lower-case hex), everything else unchanged
// ("/" and every character outside ASCII as UTF-8); each maximal ill-formed UTF-8 piece becomes
// one U+FFFD (the practice that JSON libraries such as nlohmann-json's "replace" follow), so
// that what is written is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

} // namespace quillmarsh
