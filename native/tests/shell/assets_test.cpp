// The embedded page as the build generated it from the page's output folder (QM_DIST_DIR): every
// file is in the table and decompresses to its exact bytes, keys match byte for byte, unknown
// paths fall back to the HTML file, and the script hash is that of the bundle.
#include "app/app_context.h"
#include "shell/assets.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quillmarsh::shell {
namespace {

namespace fs = std::filesystem;

// Binary mode reads the file's exact bytes with no line-ending translation.
std::vector<unsigned char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The key of the module script that the HTML file loads ("./assets/x.js" -> "/assets/x.js").
std::string bundle_key(const AssetTable& table) {
    // A missing HTML entry gives empty text, so no marker is found and the key comes back empty.
    const std::string html =
        text_of(asset_get(table, "/index.html").value_or(std::vector<unsigned char>{}));
    const std::string marker = "src=\"./";
    const auto start = html.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    const auto from = start + marker.size();
    // The key takes the text after "./" up to the next quote and puts "/" in front.
    return "/" + html.substr(from, html.find('"', from) - from);
}

// Every regular file under the output folder must be in the table, keyed by "/" plus its relative
// path with forward slashes, and must decompress to its exact bytes. Files over 4096 bytes must be
// stored at less than half their size. Equal counts rule out extra entries, and the HTML file must
// come first.
TEST(EmbeddedAssetsTest, EveryPageFileIsStoredCompressedAndDecompressesExactly) {
    const auto& table = embedded_asset_table();
    const fs::path dist = QM_DIST_DIR;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        SCOPED_TRACE(key);
        const auto bytes = asset_get(table, key);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, file_bytes(entry.path()));
        if (bytes->size() > 4096) {
            EXPECT_LT(table.lookup(key)->compressed.size(), bytes->size() / 2);
        }
    }
    EXPECT_EQ(table.entries.size(), files);
    ASSERT_FALSE(table.entries.empty());
    EXPECT_EQ(table.entries.front().key, "/index.html");
}

// Any path that names no stored file, including case variants and "/index", is served the HTML
// file. "%61" is the percent-encoding of "a", so that path must reach the script. substr(8) strips
// the eight characters of "/assets/".
TEST(EmbeddedAssetsTest, RequestPathsAndTheirFallbacks) {
    const auto& table = embedded_asset_table();
    const std::string script_key = bundle_key(table);
    ASSERT_TRUE(script_key.starts_with("/assets/")) << script_key;

    struct Case {
        std::string path;
        std::string key;
        std::string_view type;
    };
    const std::vector<Case> cases = {
        {"", "/index.html", "text/html; charset=utf-8"},
        {"/", "/index.html", "text/html; charset=utf-8"},
        {"/settings", "/index.html", "text/html; charset=utf-8"},
        {"/deep/route", "/index.html", "text/html; charset=utf-8"},
        {"/Vite.svg", "/index.html", "text/html; charset=utf-8"},
        {"/INDEX.HTML", "/index.html", "text/html; charset=utf-8"},
        {"/index", "/index.html", "text/html; charset=utf-8"},
        {script_key, script_key, "text/javascript"},
        {"/%61ssets/" + script_key.substr(8), script_key, "text/javascript"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto served = serve_asset(table, c.path);
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->key, c.key);
        EXPECT_EQ(served->content_type, c.type);
        EXPECT_EQ(served->bytes, asset_get(table, c.key).value_or(std::vector<unsigned char>{}));
    }
}

TEST(EmbeddedAssetsTest, TheScriptHashIsTheBundlesSha256) {
    const auto& table = embedded_asset_table();
    const std::string key = bundle_key(table);
    const auto bundle = asset_get(table, key);
    ASSERT_TRUE(bundle.has_value()) << key;

    // digest_size is both the buffer size given to GLib and the length it writes back.
    gsize digest_size = 32;
    std::vector<guint8> digest(digest_size);
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, bundle->data(), static_cast<gssize>(bundle->size()));
    g_checksum_get_digest(checksum, digest.data(), &digest_size);
    g_checksum_free(checksum);
    std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest.data(), digest_size),
                                                     g_free);

    const auto hashes = table.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    // 53 characters: eight for "'sha256-", 44 for the base64 form of a 32-byte digest, and one for
    // the closing quote.
    EXPECT_EQ(hashes[0].size(), 53u);
    EXPECT_EQ(hashes[0], "'sha256-" + std::string(base64.get()) + "'");
}

} // namespace
} // namespace quillmarsh::shell
