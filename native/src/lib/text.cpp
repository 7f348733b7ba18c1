// UTF-8 repair through ICU, whose conversion substitutes U+FFFD for ill-formed sequences.
#include "lib/text.h"

#include <cstdint>
#include <limits>

#include <unicode/unistr.h>

namespace quillmarsh {

std::string to_valid_utf8(std::string_view bytes)
{
    // ICU lengths are 32-bit; no path or name comes near that, so longer text passes as it is.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::string(bytes);
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())))
        .toUTF8String(text);
    return text;
}

} // namespace quillmarsh
