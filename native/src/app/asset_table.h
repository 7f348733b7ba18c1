// The table of the embedded page files, laid out by the build from the page's build output.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace quillmarsh {

// One embedded page file: its key ("/index.html", "/assets/index-XXXX.js"), its bytes as
// stored (Brotli-compressed) and the size of the original file.
struct AssetEntry {
    std::string_view key;
    std::span<const unsigned char> compressed;
    std::size_t original_size = 0;
};

// The embedded page files. `find` is the build's perfect-hash lookup: it answers the entry of a
// key that matches byte for byte, or null. The table is read-only and lives for the whole run.
struct AssetTable {
    std::span<const AssetEntry> entries; // in table order
    const AssetEntry* (*find)(std::string_view key) = nullptr;
    // The content-security hashes meant for every HTML file: one script hash of the script
    // bundle, "'sha256-<base64>'".
    std::span<const std::string_view> html_script_hashes;

    [[nodiscard]] const AssetEntry* lookup(std::string_view key) const {
        return find ? find(key) : nullptr;
    }
    // The hashes meant for every HTML file, then those recorded for `key` (none are).
    [[nodiscard]] std::vector<std::string_view> csp_hashes(std::string_view key) const;
};

// The table of the embedded page, defined by the code that the build generates from the page's
// build output; linked into the program only.
const AssetTable& embedded_asset_table();

} // namespace quillmarsh
