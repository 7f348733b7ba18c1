// Unicode services, all answered from ICU's data: checking that text is well-formed UTF-8 (and
// saying where it is not), the default lower-case mapping used by page search, and White_Space
// trimming used for tags. Shared by the note store, the commands and the start-up texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmarsh::unicode {

// None when `bytes` is well-formed UTF-8; otherwise a description of the first fault, such as
// "invalid utf-8 sequence of 1 bytes from index 3" or "incomplete utf-8 byte sequence from
// index 7" (a sequence cut short by the end of the text).
[[nodiscard]] std::optional<std::string> utf8_fault(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, for text that must reach the page
// or a message as valid UTF-8 (paths, names a caller sent).
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// The Unicode default lower-case conversion (root locale): full mappings, which may lengthen
// the text (U+0130 becomes "i" U+0307), and capital sigma as final sigma where it ends a word.
[[nodiscard]] std::string to_lower(std::string_view text);

// `text` without the characters of the Unicode White_Space property at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

} // namespace quillmarsh::unicode
