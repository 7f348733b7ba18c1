// Serving the embedded page: one request path in, one file out. The key rules and the fallback
// to "/index.html" are those of app/asset_paths.h; the stored bytes are Brotli-compressed and
// decompressed into a new buffer for every request, so nothing is cached.
#pragma once

#include "app/asset_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh::shell {

// The decompressed bytes of `entry`, or nothing when the stored bytes do not decode to the
// recorded size (a broken build).
std::optional<std::vector<unsigned char>> decompress_asset(const AssetEntry& entry);

// get(key): the file's bytes, or nothing when the key is absent or its bytes do not decode.
std::optional<std::vector<unsigned char>> asset_get(const AssetTable& table, std::string_view key);

struct ServedAsset {
    std::string key;
    std::vector<unsigned char> bytes;
    std::string_view content_type;
};

// The answer to a request for `uri_path`: the first key of the candidates that the table holds.
// Nothing only when not even "/index.html" can be served.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view uri_path);

} // namespace quillmarsh::shell
