// Record identifiers from the kernel's random source.
#include "commands/identifiers.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/random.h>

namespace quillmarsh {
namespace {

// Fills `bytes` from getrandom(2). Before the kernel's pool is initialised getrandom blocks,
// which is what we want; an interrupted call is retried. Should the call itself be missing
// (a kernel older than 3.17), /dev/urandom gives the same bytes. A system with neither has no
// sound source of identifiers at all, so the process stops rather than inventing weak ones.
void fill_random(std::array<std::uint8_t, 16>& bytes) {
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

} // namespace

std::string new_identifier() {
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

} // namespace quillmarsh
