// The built-in configuration: the window definition, package information, icon and permission
// set as built, the permission checks, the file-system scope and the version parse.
#include "app/app_context.h"
#include "app/content_security.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quillmarsh {

// The program links the table that the build generates from the page; these tests link a small
// stand-in so that the core needs no page build.
namespace {
constexpr unsigned char kStandInBytes[] = {0};
constexpr AssetEntry kStandInEntries[] = {{"/index.html", kStandInBytes, 0}};
constexpr std::string_view kStandInHashes[] = {
    "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
const AssetEntry* find_stand_in(std::string_view key) {
    return key == "/index.html" ? &kStandInEntries[0] : nullptr;
}
} // namespace

const AssetTable& embedded_asset_table() {
    static const AssetTable table{kStandInEntries, find_stand_in, kStandInHashes};
    return table;
}

namespace {

AppContext built() {
    auto result = build_app_context();
    EXPECT_TRUE(result.is_ok()) << result.error();
    if (result.is_error())
        std::abort();
    return result.release_value();
}

TEST(AppContextTest, ProductWindowAndPackage) {
    const auto context = built();
    EXPECT_EQ(context.product_name, "QuillMarsh");
    EXPECT_EQ(context.version, "0.1.0");
    EXPECT_EQ(context.identifier.size(), 18u);
    EXPECT_EQ(std::count(context.identifier.begin(), context.identifier.end(), '.'), 2);
    EXPECT_EQ(context.content_security_policy, std::string(kContentSecurityPolicy));
    EXPECT_EQ(context.frontend_dist, "../dist");
    EXPECT_EQ(context.bundle_icons.size(), 5u);

    ASSERT_EQ(context.windows.size(), 1u);
    const WindowDefinition* main = context.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->url, "index.html");
    EXPECT_EQ(main->title, "QuillMarsh");
    EXPECT_EQ(main->width, 1200);
    EXPECT_EQ(main->height, 800);
    EXPECT_EQ(main->min_width, 800);
    EXPECT_EQ(main->min_height, 600);
    EXPECT_FALSE(main->max_width.has_value());
    EXPECT_FALSE(main->x.has_value());
    EXPECT_TRUE(main->center);
    EXPECT_FALSE(main->drag_drop_enabled);
    EXPECT_TRUE(main->devtools);
    EXPECT_TRUE(main->resizable && main->maximizable && main->decorations && main->visible);
    EXPECT_FALSE(main->zoom_hotkeys_enabled || main->fullscreen || main->use_https_scheme);
    EXPECT_EQ(context.window("other"), nullptr);

    EXPECT_EQ(context.package.name, "QuillMarsh");
    EXPECT_EQ(context.package.version, (SemanticVersion{0, 1, 0}));
    EXPECT_EQ(context.package.description, "A personal knowledge base application");
    EXPECT_EQ(context.package.package_name, "quillmarsh");
    EXPECT_EQ(context.assets, &embedded_asset_table());
}

TEST(AppContextTest, DefaultIconIsRaw256PixelRgbaWithTransparentCornersOnly) {
    const auto icon = built().default_window_icon;
    ASSERT_EQ(icon.width, 256);
    ASSERT_EQ(icon.height, 256);
    ASSERT_EQ(icon.rgba.size(), 262144u);
    const auto alpha = [&](int x, int y) {
        return icon.rgba[static_cast<std::size_t>((y * 256 + x) * 4 + 3)];
    };
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) {
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{128, 0}, {0, 128}, {128, 128}, {255, 128}, {128, 255}}) {
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    }
}

TEST(AppContextTest, PermissionSetAsResolved) {
    const auto permissions = built().permissions;
    EXPECT_EQ(permissions.allowed_commands.size(), 119u);
    EXPECT_TRUE(permissions.denied_commands.empty());
    for (const auto& [name, grants] : permissions.allowed_commands) {
        EXPECT_TRUE(name.starts_with("plugin:")) << name;
        ASSERT_FALSE(grants.empty()) << name;
        for (const auto& grant : grants) {
            EXPECT_TRUE(grant.local);
            EXPECT_EQ(grant.window_pattern, "main");
        }
    }
    // Read commands are allowed by the default set and each folder's read sets alike.
    EXPECT_GT(permissions.allowed_commands.at("plugin:fs|read_file").size(), 1u);
    EXPECT_TRUE(permissions.allowed_commands.contains("plugin:fs|scope-app-index"));

    const std::vector<std::string> expected_scope = {
        "$APPDATA",      "$APPDATA/*",       "$APPDATA",      "$APPDATA/*",
        "$APPDATA",      "$APPDATA/**",      "$APPDATA",      "$APPDATA/**",
        "$APPLOCALDATA", "$APPLOCALDATA/*",  "$APPLOCALDATA", "$APPLOCALDATA/*",
        "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**"};
    EXPECT_EQ(permissions.fs_allow, expected_scope);
    EXPECT_TRUE(permissions.fs_deny.empty());
}

TEST(AppContextTest, WhichServiceCallsAreAllowed) {
    const auto permissions = built().permissions;
    struct Case {
        const char* name;
        const char* window;
        bool allowed;
    };
    const Case cases[] = {
        {"plugin:window|get_all_windows", "main", true},
        {"plugin:window|title", "main", true},
        {"plugin:window|internal_toggle_maximize", "main", true},
        {"plugin:window|close", "main", false},
        {"plugin:window|set_title", "main", false},
        {"plugin:app|version", "main", true},
        {"plugin:app|shell_version", "main", true},
        {"plugin:fs|read_text_file", "main", true},
        {"plugin:fs|write_file", "main", true},
        {"plugin:dialog|open", "main", true},
        {"plugin:shell|open", "main", false},
        {"plugin:Window|title", "main", false},
        {"plugin:window|title ", "main", false},
        {"window|title", "main", false},
        {"plugin:window|title", "other", false},
        {"plugin:window|title", "mains", false},
        {"get_app_version", "main", false}, // the program's own commands are outside the set
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permissions.allows(c.name, c.window, true), c.allowed)
            << c.name << " in " << c.window;
    }
    EXPECT_EQ(command_not_allowed_message("plugin:window|close"),
              "Command plugin:window|close not allowed by ACL");
}

TEST(AppContextTest, FileSystemScopeAdmitsTheDataFoldersAndNothingElse) {
    const auto permissions = built().permissions;
    const ScopeVariables vars{"/home/u/.local/share/org.example.app",
                              "/home/u/.cache/org.example.app"};
    struct Case {
        const char* path;
        bool allowed;
    };
    const Case cases[] = {
        {"/home/u/.local/share/org.example.app", true},
        {"/home/u/.local/share/org.example.app/", true},
        {"/home/u/.local/share/org.example.app/quillmarsh.db", true},
        {"/home/u/.local/share/org.example.app/attachments/a/b.png", true},
        {"/home/u/.cache/org.example.app/deep/er/file", true},
        {"/home/u/.local/share/org.example.app2/x", false},
        {"/home/u/.local/share/org.example.ap", false},
        {"/home/u/.local/share", false},
        {"/etc/passwd", false},
        {"relative/org.example.app/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permissions.fs_path_allowed(c.path, vars), c.allowed) << c.path;
    }
    // Unresolved folder variables admit nothing.
    EXPECT_FALSE(permissions.fs_path_allowed("/x", ScopeVariables{}));
}

TEST(AppContextTest, GlobMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"main", "main", true},    {"main", "Main", false},   {"main", "main2", false},
        {"m*", "main", true},      {"*", "", true},           {"/a/*", "/a/b", true},
        {"/a/*", "/a/b/c", false}, {"/a/**", "/a/b/c", true}, {"/a/**", "/a", false},
        {"/a/?", "/a/b", true},    {"/a/?", "/a//", false},   {"*.png", "x/y.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

TEST(AppContextTest, SemanticVersionParse) {
    EXPECT_EQ(SemanticVersion::parse("0.1.0"), (SemanticVersion{0, 1, 0}));
    EXPECT_EQ(SemanticVersion::parse("12.0.345"), (SemanticVersion{12, 0, 345}));
    EXPECT_EQ(SemanticVersion::parse("0.1.0")->to_string(), "0.1.0");
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1..3", "1.2.x", "-1.2.3", "1.2.3 "}) {
        EXPECT_FALSE(SemanticVersion::parse(bad).has_value()) << bad;
    }
}

TEST(AppContextTest, ContentSecurityHashesGoToHtmlFilesOnly) {
    const auto& table = embedded_asset_table();
    EXPECT_EQ(table.csp_hashes("/index.html").size(), 1u);
    EXPECT_TRUE(table.csp_hashes("/assets/index.js").empty());
    EXPECT_NE(table.lookup("/index.html"), nullptr);
    EXPECT_EQ(table.lookup("/Index.html"), nullptr);
}

} // namespace
TEST(ContentSecurityPolicyTest, OneScriptDirectiveWithTheOriginAndEveryHash) {
    const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'"};
    EXPECT_EQ(content_security_policy_header("default-src 'self'", hashes),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'");
    EXPECT_EQ(content_security_policy_header("default-src 'self'", {}),
              "default-src 'self'; script-src 'self'");
    // The page's own policy leaves no way to run text as script or to embed documents.
    for (const std::string_view directive :
         {"object-src 'none'", "frame-src 'none'", "base-uri 'none'", "form-action 'none'",
          "connect-src 'self'"}) {
        EXPECT_NE(kContentSecurityPolicy.find(directive), std::string_view::npos) << directive;
    }
    EXPECT_EQ(kContentSecurityPolicy.find("unsafe-eval"), std::string_view::npos);
    EXPECT_EQ(kContentSecurityPolicy.find("script-src"), std::string_view::npos);
}

} // namespace quillmarsh
