// Decompression and lookup of the embedded page files.
#include "shell/assets.h"

#include "app/asset_paths.h"

#include <brotli/decode.h>

namespace quillmarsh::shell {

std::optional<std::vector<unsigned char>> decompress_asset(const AssetEntry& entry) {
    // The buffer is sized to the recorded size, and decoded_size tells the decoder how much room
    // it has; on return it holds the number of bytes actually written.
    std::vector<unsigned char> out(entry.original_size);
    std::size_t decoded_size = out.size();
    const auto status = BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(),
                                                &decoded_size, out.data());
    // Any failed decode, or output shorter than the recorded size, counts as a broken entry.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.original_size) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<unsigned char>> asset_get(const AssetTable& table, std::string_view key) {
    const AssetEntry* entry = table.lookup(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return decompress_asset(*entry);
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view uri_path) {
    // Candidates are tried in order, and a key the table lacks is skipped so a later candidate can
    // answer.
    for (auto& key : asset_key_candidates(uri_path)) {
        const AssetEntry* entry = table.lookup(key);
        if (entry == nullptr) {
            continue;
        }
        auto bytes = decompress_asset(*entry);
        // A found entry that fails to decode ends the search rather than falling through to the
        // next candidate.
        if (!bytes) {
            return std::nullopt;
        }
        // The content type follows the key that matched, not the requested path.
        const auto type = asset_content_type(key);
        return ServedAsset{std::move(key), std::move(*bytes), type};
    }
    return std::nullopt;
}

} // namespace quillmarsh::shell
