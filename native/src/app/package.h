// The package information of the built-in configuration, its version form, and the constants of
// the package's Windows resources, which a Linux executable cannot carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmarsh {

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;

    // Accepts exactly "MAJOR.MINOR.PATCH" with decimal parts and no leading zeros (a lone "0"
    // is fine); anything else gives nothing.
    [[nodiscard]] static std::optional<SemanticVersion> parse(std::string_view text);
    [[nodiscard]] std::string to_string() const;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// The version block's product and company names and the package kind: the shell reports the
// package kind from here, and `quillmarsh --version` the product name. The block's version texts
// are the version the program shows (`kAppVersion`, system/version.h).
inline constexpr std::string_view kResourceProductName = "QuillMarsh";
inline constexpr std::string_view kResourceCompanyName = "quillmarsh";
inline constexpr std::string_view kBundleType = "MSI";

} // namespace quillmarsh
