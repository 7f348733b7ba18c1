// The JSON string writer. Most of what it writes is long plain text (a page's content), so it
// looks at 16 bytes at a time for the few that need care and copies the runs between them
// whole; texts read from the database are checked UTF-8 already, and a text built elsewhere with
// ill-formed bytes gets one U+FFFD for each maximal ill-formed piece rather than a failure.
#include "system/json_string.h"

#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace quillmarsh {
namespace {

// The ASCII bytes that a JSON string cannot hold as they are, and every byte of a multi-byte
// sequence (which must be checked): everything else is copied in runs.
constexpr std::array<bool, 256> needs_care = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
    return table;
}();

// A text is written in steps of at most one 16-byte block. A step writes at most 6 bytes per
// byte it reads (\u00XX is the longest; an ill-formed byte gives 3), and its 16-byte copies may
// run on 16 bytes past what they keep: a step moves the write pointer at most kBlockWorst bytes
// and touches at most kBlockRoom from where it starts.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kBlockWorst = kBlock * 6;
constexpr std::size_t kBlockRoom = kBlockWorst + kBlock;

struct CareMasks {
    unsigned care; // the bytes that need care
    unsigned high; // of them, those from 0x80 up
};

// One bit for each byte of the block at `bytes`: whether it needs care (below 0x20 or from
// 0x80 up, both below 0x20 when taken as signed; a quote; a backslash), and whether it is
// from 0x80 up.
CareMasks care_masks(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                         _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                      _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    return {static_cast<unsigned>(_mm_movemask_epi8(special)),
            static_cast<unsigned>(_mm_movemask_epi8(block))};
#else
    CareMasks masks{0, 0};
    for (unsigned i = 0; i < kBlock; ++i) {
        masks.care |= static_cast<unsigned>(needs_care[bytes[i]]) << i;
        masks.high |= static_cast<unsigned>(bytes[i] >= 0x80) << i;
    }
    return masks;
#endif
}

// Writes the escape of an ASCII byte that needs one (6 bytes at most); answers its end.
char* write_escape(char* write, std::uint8_t byte) {
    if (byte == '"' || byte == '\\') { // by far the most common
        write[0] = '\\';
        write[1] = static_cast<char>(byte);
        return write + 2;
    }
    char short_form = 0;
    switch (byte) {
    case '\b':
        short_form = 'b';
        break;
    case '\t':
        short_form = 't';
        break;
    case '\n':
        short_form = 'n';
        break;
    case '\f':
        short_form = 'f';
        break;
    case '\r':
        short_form = 'r';
        break;
    default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
        std::memcpy(write, escape, sizeof escape);
        return write + sizeof escape;
    }
    }
    write[0] = '\\';
    write[1] = short_form;
    return write + 2;
}

} // namespace

void append_json_string(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    // Written through a pointer into the string, resized beforehand. Bounds: each step starts at
    // or below `limit`, kBlockRoom before the end, so all it touches is inside; it ends at most
    // kBlockWorst on, short of the end, so growing by kBlockRoom or more brings it below `limit`
    // again, and the closing quote fits after the last step. The room made first, the text and a
    // quarter more (or a list writer's reserve, if that still holds the unescaped text) and one
    // step, usually spares the growing.
    std::size_t at = out.size();
    const std::size_t least = at + length + kBlockRoom + 2;
    std::size_t room = least + length / 4;
    if (room > out.capacity() && least <= out.capacity())
        room = out.capacity();
    out.resize(room);
    char* write = out.data() + at;
    char* limit = out.data() + out.size() - kBlockRoom;
    *write++ = '"';
    std::size_t i = 0;
    while (i < length) {
        assert(write <= limit + kBlockWorst);
        if (write > limit) {
            at = static_cast<std::size_t>(write - out.data());
            out.resize(out.size() + (length - i) / 2 + kBlockRoom);
            write = out.data() + at;
            limit = out.data() + out.size() - kBlockRoom;
        }
        assert(write <= limit);
        if (length - i >= kBlock) {
            const std::uint8_t* block = bytes + i;
            const auto [care, high] = care_masks(block);
            if (high == 0) {
                // Only ASCII: the plain runs between the bytes that need care are copied 16
                // bytes at a time (the copy may run on; what follows overwrites it), from a
                // copy of the block with room behind it, so nothing past the text is read.
                std::array<std::uint8_t, 2 * kBlock> staged{};
                std::memcpy(staged.data(), block, kBlock);
                unsigned rest = care;
                unsigned done = 0;
                while (rest != 0) {
                    const auto at_byte = static_cast<unsigned>(std::countr_zero(rest));
                    rest &= rest - 1;
                    std::memcpy(write, staged.data() + done, kBlock);
                    write = write_escape(write + (at_byte - done), staged[at_byte]);
                    done = at_byte + 1;
                }
                std::memcpy(write, staged.data() + done, kBlock);
                write += kBlock - done;
                i += kBlock;
                continue;
            }
            // A character outside ASCII: the plain bytes before the first byte that needs care
            // go at once, and that character below.
            std::memcpy(write, block, kBlock);
            const auto plain = static_cast<std::size_t>(std::countr_zero(care));
            write += plain;
            i += plain;
        }
        const std::uint8_t byte = bytes[i];
        if (!needs_care[byte]) {
            *write++ = static_cast<char>(byte);
            ++i;
        } else if (byte < 0x80) {
            write = write_escape(write, byte);
            ++i;
        } else {
            const std::size_t start = i;
            UChar32 c = 0;
            U8_NEXT(bytes, i, length, c);
            if (c < 0) {
                std::memcpy(write, "\xEF\xBF\xBD", 3);
                write += 3;
            } else {
                std::memcpy(write, bytes + start, i - start);
                write += i - start;
            }
        }
    }
    assert(write <= limit + kBlockWorst);
    *write++ = '"';
    out.resize(static_cast<std::size_t>(write - out.data()));
}

} // namespace quillmarsh
