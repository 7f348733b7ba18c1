// LIKE without ESCAPE, as the engine defines it, matched quickly over long texts.
//
// The engine's matcher reads both strings one character at a time and, at every "%", tries the
// rest of the pattern from each later position of the text; over the full content of every page
// that was most of the search's time. Here the pattern is cut at "%" into pieces that are looked
// for with a byte search (memmem) in turn, each from the end of the last one found, which is
// exact because the leftmost place of a piece leaves the most text to the pieces after it.
//
// Byte search agrees with the engine's character rules only where every character is spelled
// one way. The engine reads UTF-8 leniently: a lead byte takes all continuation bytes after it,
// a stray continuation byte is a character of its own, and overlong forms, surrogates, U+FFFE
// and U+FFFF all read as U+FFFD, so two different byte strings can be the same characters. A
// pattern or text that is not plain UTF-8 (well formed, and without U+FFFE or U+FFFF) is
// therefore matched character by character, as is a piece holding "_", whose byte length varies.
#include "database/like.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmarsh {
namespace {

using Byte = unsigned char;

constexpr Byte fold_ascii(Byte b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<Byte>(b + 32) : b;
}

constexpr std::uint32_t fold_ascii(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

const Byte* bytes_of(std::string_view text) {
    return reinterpret_cast<const Byte*>(text.data());
}

// What one pass over a text tells: whether it holds a byte of 0x80 or more, or a NUL.
struct Shape {
    bool has_high_byte = false;
    bool has_nul = false;
};

Shape shape_of(std::string_view text) {
    const Byte* p = bytes_of(text);
    const Byte* const end = p + text.size();
    Byte any = 0;      // every byte or-ed together
    Byte least = 0xFF; // the smallest byte
#if defined(__SSE2__)
    __m128i any_v = _mm_setzero_si128();
    __m128i least_v = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        any_v = _mm_or_si128(any_v, block);
        least_v = _mm_min_epu8(least_v, block);
    }
    alignas(16) Byte lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), any_v);
    for (const Byte lane : lanes)
        any |= lane;
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), least_v);
    for (const Byte lane : lanes)
        least = lane < least ? lane : least;
#endif
    for (; p < end; ++p) {
        any |= *p;
        least = *p < least ? *p : least;
    }
    return {(any & 0x80) != 0, least == 0};
}

// The text up to its first NUL, which is where the engine stops reading it.
std::string_view up_to_nul(std::string_view text, const Shape& shape) {
    if (!shape.has_nul)
        return text;
    return text.substr(0, text.find('\0'));
}

// Whether `text` is well-formed UTF-8 without U+FFFE and U+FFFF: the texts in which each
// character the engine reads is the code point its bytes spell, and no code point has two
// spellings. Runs of ASCII are skipped eight bytes at a time.
bool plain_utf8(std::string_view text) {
    const Byte* p = bytes_of(text);
    const Byte* const end = p + text.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const Byte lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::ptrdiff_t length = 0;
        Byte low = 0x80;
        Byte high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong below
            else if (lead == 0xED)
                high = 0x9F; // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90; // overlong below
            else if (lead == 0xF4)
                high = 0x8F; // beyond U+10FFFF above
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (std::ptrdiff_t i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        if (lead == 0xEF && p[1] == 0xBF && p[2] >= 0xBE)
            return false; // U+FFFE, U+FFFF
        p += length;
    }
    return true;
}

// Reads one character at `p` the engine's way (see the opening comment) and moves past it.
std::uint32_t read_char(const Byte*& p, const Byte* end) {
    std::uint32_t c = *p++;
    if (c >= 0xC0) {
        if (c < 0xE0)
            c &= 0x1F;
        else if (c < 0xF0)
            c &= 0x0F;
        else if (c < 0xF8)
            c &= 0x07;
        else if (c < 0xFC)
            c &= 0x03;
        else if (c < 0xFE)
            c &= 0x01;
        else
            c = 0;
        while (p < end && (*p & 0xC0) == 0x80)
            c = (c << 6) + (*p++ & 0x3FU);
        if (c < 0x80 || (c & 0xFFFFF800U) == 0xD800U || (c & 0xFFFFFFFEU) == 0xFFFEU)
            c = 0xFFFD;
    }
    return c;
}

bool same_char(std::uint32_t pattern_char, std::uint32_t text_char) {
    return pattern_char == text_char || (pattern_char < 0x80 && text_char < 0x80 &&
                                         fold_ascii(pattern_char) == fold_ascii(text_char));
}

// The character-wise matcher: walks pattern and text together and, on a mismatch, lets the
// last "%" take one more character and tries again from there. Any text and pattern.
bool match_by_characters(std::string_view pattern, std::string_view text) {
    const Byte* p = bytes_of(pattern);
    const Byte* const p_end = p + pattern.size();
    const Byte* s = bytes_of(text);
    const Byte* const s_end = s + text.size();
    const Byte* retry_p = nullptr; // the pattern just after the last "%" run
    const Byte* retry_s = nullptr; // where the text resumes when that "%" takes one more
    while (true) {
        if (p < p_end) {
            const Byte* p_next = p;
            const std::uint32_t c = read_char(p_next, p_end);
            if (c == '%') {
                while (p_next < p_end && *p_next == '%')
                    ++p_next;
                if (p_next == p_end)
                    return true;
                retry_p = p_next;
                retry_s = s;
                p = p_next;
                continue;
            }
            if (s < s_end) {
                const Byte* s_next = s;
                const std::uint32_t c2 = read_char(s_next, s_end);
                if (c == '_' || same_char(c, c2)) {
                    p = p_next;
                    s = s_next;
                    continue;
                }
            }
        } else if (s == s_end) {
            return true;
        }
        if (retry_p == nullptr || retry_s == s_end)
            return false;
        (void)read_char(retry_s, s_end);
        p = retry_p;
        s = retry_s;
    }
}

// Lower-cases the ASCII capitals of `text` into `out` and returns it.
std::string_view fold_into(std::string& out, std::string_view text) {
    out.resize(text.size());
    const Byte* from = bytes_of(text);
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(fold_ascii(from[i]));
    return out;
}

// Whether the `piece.size()` bytes at `text` equal the lower-cased `piece` once their own ASCII
// capitals are lower-cased.
bool equal_folded(const Byte* text, std::string_view piece) {
    const Byte* folded = bytes_of(piece);
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (fold_ascii(text[i]) != folded[i])
            return false;
    }
    return true;
}

// The first place at or after `from` in `text` where the lower-cased, non-empty `piece` stands
// without regard to ASCII case, or npos. Sixteen candidate places are screened at once by their
// first and last bytes (a letter's two cases differ only in bit 0x20, so or-ing that bit in
// compares both), and only the places that pass are compared in full.
std::size_t find_folded(std::string_view text, std::size_t from, std::string_view piece) {
    const std::size_t k = piece.size();
    if (text.size() < from || text.size() - from < k)
        return std::string_view::npos;
    const Byte* const base = bytes_of(text);
    const Byte* p = base + from;
    const Byte* const last_start = base + (text.size() - k);
    const auto first = static_cast<Byte>(piece.front());
    const auto last = static_cast<Byte>(piece.back());
#if defined(__SSE2__)
    const auto letter_bit = [](Byte b) {
        return static_cast<char>(b >= 'a' && b <= 'z' ? 0x20 : 0);
    };
    const __m128i first_v = _mm_set1_epi8(static_cast<char>(first));
    const __m128i last_v = _mm_set1_epi8(static_cast<char>(last));
    const __m128i first_bit = _mm_set1_epi8(letter_bit(first));
    const __m128i last_bit = _mm_set1_epi8(letter_bit(last));
    while (last_start - p >= 15) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, first_bit), first_v),
                                           _mm_cmpeq_epi8(_mm_or_si128(tails, last_bit), last_v));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(both));
        while (candidates != 0) {
            const Byte* at = p + __builtin_ctz(candidates);
            if (equal_folded(at, piece))
                return static_cast<std::size_t>(at - base);
            candidates &= candidates - 1;
        }
        p += 16;
    }
#endif
    for (; p <= last_start; ++p) {
        if (fold_ascii(*p) == first && equal_folded(p, piece))
            return static_cast<std::size_t>(p - base);
    }
    return std::string_view::npos;
}

struct LikeFunction {
    LikeMatcher matcher;
    bool blobs_never_match = false;
};

void destroy_like_function(void* state) {
    std::unique_ptr<LikeFunction> owned(static_cast<LikeFunction*>(state));
}

void like_function(sqlite3_context* context, int, sqlite3_value** argv) {
    auto* state = static_cast<LikeFunction*>(sqlite3_user_data(context));
    if (state->blobs_never_match && (sqlite3_value_type(argv[0]) == SQLITE_BLOB ||
                                     sqlite3_value_type(argv[1]) == SQLITE_BLOB)) {
        sqlite3_result_int(context, 0);
        return;
    }
    // like(Y, X) for "X LIKE Y": the pattern comes first.
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int pattern_bytes = sqlite3_value_bytes(argv[0]);
    sqlite3* db = sqlite3_context_db_handle(context);
    if (pattern_bytes > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int text_bytes = sqlite3_value_bytes(argv[1]);
    if (pattern == nullptr || text == nullptr) {
        // A NULL operand leaves the result NULL; a value the engine could not turn into text
        // means it ran out of memory.
        if ((pattern == nullptr && sqlite3_value_type(argv[0]) != SQLITE_NULL) ||
            (text == nullptr && sqlite3_value_type(argv[1]) != SQLITE_NULL))
            sqlite3_result_error_nomem(context);
        return;
    }
    const bool found =
        state->matcher.matches(std::string_view(pattern, static_cast<std::size_t>(pattern_bytes)),
                               std::string_view(text, static_cast<std::size_t>(text_bytes)));
    sqlite3_result_int(context, found ? 1 : 0);
}

} // namespace

bool LikeMatcher::matches(std::string_view pattern, std::string_view text) {
    const Shape pattern_shape = shape_of(pattern);
    const Shape text_shape = shape_of(text);
    pattern = up_to_nul(pattern, pattern_shape);
    text = up_to_nul(text, text_shape);
    if ((pattern_shape.has_high_byte && !plain_utf8(pattern)) ||
        (text_shape.has_high_byte && !plain_utf8(text)))
        return match_by_characters(pattern, text);

    // Both plain: compare bytes, ASCII letters without regard to case. Every piece starts with
    // a whole character and ends with one, so a byte match is a match of whole characters.
    const std::string_view pat = fold_into(m_folded_pattern, pattern);
    constexpr auto npos = std::string_view::npos;

    std::size_t at = 0; // where the text still to match begins
    std::size_t pi = pat.find('%');
    if (pi != 0) {
        // The pattern's first piece is anchored at the text's start.
        const std::string_view piece = pat.substr(0, pi);
        if (piece.find('_') != npos)
            return match_by_characters(pat, text);
        if (pi == npos)
            return text.size() == piece.size() && equal_folded(bytes_of(text), piece);
        if (text.size() < piece.size() || !equal_folded(bytes_of(text), piece))
            return false;
        at = piece.size();
    }
    while (true) {
        // Here pat[pi] is "%".
        while (pi < pat.size() && pat[pi] == '%')
            ++pi;
        if (pi == pat.size())
            return true;
        const std::size_t next = pat.find('%', pi);
        const std::string_view piece = pat.substr(pi, next == npos ? npos : next - pi);
        if (piece.find('_') != npos)
            return match_by_characters(pat.substr(pi - 1), text.substr(at));
        if (next == npos) { // the last piece is anchored at the text's end
            return text.size() - at >= piece.size() &&
                   equal_folded(bytes_of(text) + (text.size() - piece.size()), piece);
        }
        const std::size_t found = find_folded(text, at, piece);
        if (found == npos)
            return false;
        at = found + piece.size();
        pi = next;
    }
}

namespace {

// The engine's lower(): ASCII capitals lower-cased, every other byte copied, the length kept
// (NUL bytes included); NULL gives NULL and a result as long as the length limit fails as too
// big. A plain loop over bytes, which the compiler vectorises.
void lower_function(sqlite3_context* context, int, sqlite3_value** argv) {
    const Byte* text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (text == nullptr) {
        if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
            sqlite3_result_error_nomem(context);
        return;
    }
    const auto size = static_cast<sqlite3_int64>(bytes) + 1;
    if (size > sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1)) {
        sqlite3_result_error_toobig(context);
        return;
    }
    auto* out = static_cast<Byte*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
    if (out == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto length = static_cast<std::size_t>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = fold_ascii(text[i]);
    out[length] = 0;
    sqlite3_result_text64(context, reinterpret_cast<char*>(out), length, sqlite3_free, SQLITE_UTF8);
}

} // namespace

int register_lower_function(sqlite3* db) {
    return sqlite3_create_function_v2(db, "lower", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, lower_function, nullptr, nullptr, nullptr);
}

int register_like_function(sqlite3* db) {
    auto state = std::make_unique<LikeFunction>();
    state->blobs_never_match = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    // The engine calls the destructor itself, on failure as well, so it owns the state from
    // here on.
    return sqlite3_create_function_v2(
        db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, state.release(),
        like_function, nullptr, nullptr, destroy_like_function);
}

} // namespace quillmarsh
