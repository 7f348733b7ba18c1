// Text that must be valid UTF-8 on its way to the page (paths, names a caller sent).
#pragma once

#include <string>
#include <string_view>

namespace quillmarsh {

// `bytes` unchanged when they are valid UTF-8; otherwise each ill-formed sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

} // namespace quillmarsh
