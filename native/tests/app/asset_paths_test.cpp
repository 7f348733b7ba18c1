// Request paths to asset keys, the fallbacks that end every path at "/index.html", and the
// content types.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/asset_paths.h"

namespace quillmarsh {
namespace {

using Keys = std::vector<std::string>;

// Candidates come in this order: the decoded, normalised path, then that path with ".html"
// appended, then with "/index.html" appended, and last "/index.html" itself, which is left out
// when the path already is "/index.html"; an empty path or "/" starts from "/index.html". Repeated
// slashes and "." parts are dropped, valid percent escapes are decoded, and a lone "%" or "%zz"
// stays as written.
TEST(AssetPaths, KeyCandidatesInLookupOrder) {
    struct Row {
        const char* path;
        Keys keys;
    } rows[] = {
        {"", {"/index.html", "/index.html.html", "/index.html/index.html"}},
        {"/", {"/index.html", "/index.html.html", "/index.html/index.html"}},
        {"/index.html", {"/index.html", "/index.html.html", "/index.html/index.html"}},
        {"/assets/index-Bxshgm11.js",
         {"/assets/index-Bxshgm11.js", "/assets/index-Bxshgm11.js.html",
          "/assets/index-Bxshgm11.js/index.html", "/index.html"}},
        {"/settings", {"/settings", "/settings.html", "/settings/index.html", "/index.html"}},
        {"/Vite.svg", {"/Vite.svg", "/Vite.svg.html", "/Vite.svg/index.html", "/index.html"}},
        {"/a%20b%2Ejs", {"/a b.js", "/a b.js.html", "/a b.js/index.html", "/index.html"}},
        {"//docs/./x/", {"/docs/x", "/docs/x/.html", "/docs/x/index.html", "/index.html"}},
        {"/100%", {"/100%", "/100%.html", "/100%/index.html", "/index.html"}},
        {"/%zz", {"/%zz", "/%zz.html", "/%zz/index.html", "/index.html"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(asset_key_candidates(row.path), row.keys) << row.path;
    // ".." parts are kept in the key, so that no file outside the page's folder can match.
    EXPECT_EQ(asset_key_candidates("/%2e%2e/secret").front(), "/../secret");
}

// Types follow the extension with its exact case, so "/INDEX.HTML" falls through to the generic
// binary type like any unknown extension.
TEST(AssetPaths, ContentTypes) {
    EXPECT_EQ(asset_content_type("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(asset_content_type("/assets/index-CEp-BHpk.css"), "text/css");
    EXPECT_EQ(asset_content_type("/assets/index-Bxshgm11.js"), "text/javascript");
    EXPECT_EQ(asset_content_type("/vite.svg"), "image/svg+xml");
    EXPECT_EQ(asset_content_type("/data.bin"), "application/octet-stream");
    EXPECT_EQ(asset_content_type("/INDEX.HTML"), "application/octet-stream");
}

} // namespace
} // namespace quillmarsh
