// ICU-backed text services. ICU's string functions count in 32-bit lengths; every text that
// reaches them here is a value of one row or one query, which the engine caps far below that
// (its default maximum length is 10^9 bytes), or a path, a name or a key that a caller sent.
#include "system/unicode.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace quillmarsh::unicode {
namespace {

constexpr auto max_icu_length = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Whether `lead` can open a multi-byte sequence at all; a well-formed prefix that the end of the
// text cuts off is then "incomplete" rather than "invalid".
bool is_lead_byte(std::uint8_t lead) {
    return lead >= 0xC2 && lead <= 0xF4;
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

} // namespace

std::optional<std::string> utf8_fault(std::string_view bytes) {
    if (bytes.size() > max_icu_length)
        return "text too long to check";
    const std::uint8_t* s = bytes_of(bytes);
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        // Stored documents are mostly ASCII; skip it eight bytes at a time before decoding.
        while (length - i >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            i += 8;
        }
        if (i == length)
            break;
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0)
            continue;
        // U8_NEXT skips the maximal ill-formed subpart, so `i - start` is its length.
        if (i == length && is_lead_byte(s[start]))
            return "incomplete utf-8 byte sequence from index " + std::to_string(start);
        return "invalid utf-8 sequence of " + std::to_string(i - start) + " bytes from index " +
               std::to_string(start);
    }
    return std::nullopt;
}

std::string lossy_utf8(std::string_view bytes) {
    if (bytes.size() > max_icu_length)
        return std::string(bytes);
    const std::uint8_t* s = bytes_of(bytes);
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string to_lower(std::string_view text) {
    if (text.empty() || text.size() > max_icu_length / 4)
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale id is ICU's root locale: no Turkish or Lithuanian special cases.
    std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (U_FAILURE(status))
        return std::string(text);

    const auto source_length = static_cast<std::int32_t>(text.size());
    std::string out(text.size() + 16, '\0');
    std::int32_t needed =
        ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                             text.data(), source_length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(needed), '\0');
        needed = ucasemap_utf8ToLower(map.get(), out.data(), needed, text.data(), source_length,
                                      &status);
    }
    if (U_FAILURE(status))
        return std::string(text);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    if (text.size() > max_icu_length)
        return text;
    const std::uint8_t* s = bytes_of(text);
    const auto length = static_cast<std::int32_t>(text.size());

    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace quillmarsh::unicode
