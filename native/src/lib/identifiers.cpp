// Record identifiers from the kernel's random source, and tag clean-up by the Unicode
// White_Space property (through ICU, so the set of spaces is the standard's, not a hand list).
#include "lib/identifiers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sys/random.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillmarsh {
namespace {

// Fills `bytes` from getrandom(2). Before the kernel's pool is initialised getrandom blocks,
// which is what we want; an interrupted call is retried. Should the call itself be missing
// (a kernel older than 3.17), /dev/urandom gives the same bytes. A system with neither has no
// sound source of identifiers at all, so the process stops rather than inventing weak ones.
void fill_random(std::array<std::uint8_t, 16>& bytes)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (filled == bytes.size())
        return;
    if (std::FILE* urandom = std::fopen("/dev/urandom", "rb")) {
        std::size_t got = std::fread(bytes.data(), 1, bytes.size(), urandom);
        std::fclose(urandom);
        if (got == bytes.size())
            return;
    }
    std::abort();
}

// ICU's UTF-8 macros index with int32_t, so each step decodes from a window of at most one
// character's four bytes instead of indexing a text that may be longer than 2 GiB.
constexpr std::size_t max_char_bytes = 4;

// Offset just past the leading White_Space of `text`, or the end.
std::size_t skip_leading_space(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto* window = reinterpret_cast<const std::uint8_t*>(text.data() + i);
        auto length = static_cast<std::int32_t>(std::min(max_char_bytes, text.size() - i));
        std::int32_t used = 0;
        UChar32 c;
        U8_NEXT(window, used, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        i += static_cast<std::size_t>(used);
    }
    return i;
}

// Offset just past the last character of `text` that is not White_Space (0 when none is).
std::size_t trim_trailing_space(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - std::min(max_char_bytes, end);
        const auto* window = reinterpret_cast<const std::uint8_t*>(text.data() + start);
        auto position = static_cast<std::int32_t>(end - start);
        UChar32 c;
        U8_PREV(window, 0, position, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = start + static_cast<std::size_t>(position);
    }
    return end;
}

} // namespace

std::string new_identifier()
{
    std::array<std::uint8_t, 16> bytes{};
    fill_random(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant

    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

std::vector<std::string> normalize_tags(const std::vector<std::string>& tags)
{
    std::vector<std::string> cleaned;
    cleaned.reserve(tags.size());
    for (const std::string& tag : tags) {
        std::string_view view(tag);
        std::size_t begin = skip_leading_space(view);
        std::string_view rest = view.substr(begin);
        std::size_t end = trim_trailing_space(rest);
        if (end > 0)
            cleaned.emplace_back(rest.substr(0, end));
    }
    return cleaned;
}

} // namespace quillmarsh
