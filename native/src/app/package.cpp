// The version form of the package information.
#include "app/package.h"

#include <charconv>

namespace quillmarsh {

namespace {

bool parse_number_part(std::string_view part, std::uint64_t& out) {
    // Empty parts (from "1..2" or a trailing dot) and leading zeros such as "01" fail here, before
    // from_chars sees them.
    if (part.empty() || (part.size() > 1 && part.front() == '0')) {
        return false;
    }
    const auto* end = part.data() + part.size();
    const auto [ptr, ec] = std::from_chars(part.data(), end, out);
    // from_chars also fails on a sign or on a value above the uint64 range. The ptr == end test
    // rejects trailing characters, as in "3a".
    return ec == std::errc{} && ptr == end;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const auto part = last ? text : text.substr(0, dot);
        if (!parse_number_part(part, *parts[i])) {
            return std::nullopt;
        }
        text = last ? std::string_view{} : text.substr(dot + 1);
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

} // namespace quillmarsh
