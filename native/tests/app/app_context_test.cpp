// The built-in configuration: the record against its source file (native/config/app.json), the
// icon and permission set as built, the permission checks, the file-system scope and the version
// parse.
#include "app/app_context.h"
#include "app/content_security.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace quillmarsh {

// The program links the table that the build generates from the page; these tests link a small
// stand-in so that the core needs no page build.
namespace {
// The one entry points at a single zero byte while its size is 0, so the file under "/index.html"
// has no content.
constexpr unsigned char kStandInBytes[] = {0};
constexpr AssetEntry kStandInEntries[] = {{"/index.html", kStandInBytes, 0}};
// One hash, written in the quoted form a policy directive takes; the last test in this namespace
// expects exactly one hash for "/index.html".
constexpr std::string_view kStandInHashes[] = {
    "'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
// Exact, case-sensitive match on the one key, so every other path, "/Index.html" included, finds
// nothing.
const AssetEntry* find_stand_in(std::string_view key) {
    return key == "/index.html" ? &kStandInEntries[0] : nullptr;
}
} // namespace

const AssetTable& embedded_asset_table() {
    static const AssetTable table{kStandInEntries, find_stand_in, kStandInHashes};
    return table;
}

namespace {

// Builds the context and unwraps it for the tests; on failure the expectation records the error
// text and std::abort ends the whole test binary, since there is no context to return.
AppContext built() {
    auto result = build_app_context();
    EXPECT_TRUE(result.is_ok()) << result.error();
    if (result.is_error())
        std::abort();
    return result.release_value();
}

// The configuration's source file, as the build read it (its path comes from CMake).
nlohmann::json source_configuration() {
    // QM_APP_JSON is a compile definition holding the file's path; the stream check reports that
    // path if the file cannot be opened, and parse then throws nlohmann's parse error on empty or
    // malformed input, failing the calling test.
    std::ifstream in(QM_APP_JSON);
    EXPECT_TRUE(in.good()) << QM_APP_JSON;
    return nlohmann::json::parse(in);
}

// Each window key of the source file, with the field of `WindowDefinition` that holds it.
using WindowField = nlohmann::json (*)(const WindowDefinition&);
// An absent optional becomes JSON null, so a window key missing from the file compares equal to a
// default that leaves the field unset, while a set value compares as a number.
nlohmann::json number_or_null(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}
// Keyed by the file's camelCase spelling, each entry reads the matching member as JSON so file
// values and struct values compare in one type; every key a window in the file uses must have an
// entry here, or the test below fails.
const std::map<std::string, WindowField> kWindowFields = {
    {"label", [](const WindowDefinition& w) { return nlohmann::json(w.label); }},
    {"url", [](const WindowDefinition& w) { return nlohmann::json(w.url); }},
    {"title", [](const WindowDefinition& w) { return nlohmann::json(w.title); }},
    {"width", [](const WindowDefinition& w) { return nlohmann::json(w.width); }},
    {"height", [](const WindowDefinition& w) { return nlohmann::json(w.height); }},
    {"minWidth", [](const WindowDefinition& w) { return number_or_null(w.min_width); }},
    {"minHeight", [](const WindowDefinition& w) { return number_or_null(w.min_height); }},
    {"maxWidth", [](const WindowDefinition& w) { return number_or_null(w.max_width); }},
    {"maxHeight", [](const WindowDefinition& w) { return number_or_null(w.max_height); }},
    {"x", [](const WindowDefinition& w) { return number_or_null(w.x); }},
    {"y", [](const WindowDefinition& w) { return number_or_null(w.y); }},
    {"center", [](const WindowDefinition& w) { return nlohmann::json(w.center); }},
    {"resizable", [](const WindowDefinition& w) { return nlohmann::json(w.resizable); }},
    {"maximizable", [](const WindowDefinition& w) { return nlohmann::json(w.maximizable); }},
    {"minimizable", [](const WindowDefinition& w) { return nlohmann::json(w.minimizable); }},
    {"closable", [](const WindowDefinition& w) { return nlohmann::json(w.closable); }},
    {"decorations", [](const WindowDefinition& w) { return nlohmann::json(w.decorations); }},
    {"shadow", [](const WindowDefinition& w) { return nlohmann::json(w.shadow); }},
    {"visible", [](const WindowDefinition& w) { return nlohmann::json(w.visible); }},
    {"focus", [](const WindowDefinition& w) { return nlohmann::json(w.focus); }},
    {"fullscreen", [](const WindowDefinition& w) { return nlohmann::json(w.fullscreen); }},
    {"maximized", [](const WindowDefinition& w) { return nlohmann::json(w.maximized); }},
    {"transparent", [](const WindowDefinition& w) { return nlohmann::json(w.transparent); }},
    {"alwaysOnTop", [](const WindowDefinition& w) { return nlohmann::json(w.always_on_top); }},
    {"alwaysOnBottom",
     [](const WindowDefinition& w) { return nlohmann::json(w.always_on_bottom); }},
    {"skipTaskbar", [](const WindowDefinition& w) { return nlohmann::json(w.skip_taskbar); }},
    {"dragDropEnabled",
     [](const WindowDefinition& w) { return nlohmann::json(w.drag_drop_enabled); }},
    {"devtools", [](const WindowDefinition& w) { return nlohmann::json(w.devtools); }},
    {"javascriptDisabled",
     [](const WindowDefinition& w) { return nlohmann::json(w.javascript_disabled); }},
    {"zoomHotkeysEnabled",
     [](const WindowDefinition& w) { return nlohmann::json(w.zoom_hotkeys_enabled); }},
    {"useHttpsScheme",
     [](const WindowDefinition& w) { return nlohmann::json(w.use_https_scheme); }},
};

TEST(AppContextTest, HoldsEveryFieldOfTheConfigurationFile) {
    const nlohmann::json source = source_configuration();
    const auto context = built();
    // Every key of the file has its place in the record; a new one must be given one.
    std::set<std::string> keys;
    // The top-level keys are gathered into a set and compared with the exact expected set, so both
    // a new key in the file and a missing one fail.
    for (const auto& [key, value] : source.items()) {
        keys.insert(key);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"productName", "version", "identifier", "build",
                                           "bundle", "package", "windows"}));

    EXPECT_EQ(context.product_name, source.at("productName"));
    EXPECT_EQ(context.version, source.at("version"));
    // The version is held twice, as the file's text and as a parsed SemanticVersion; printing the
    // parsed one must give the same text back.
    EXPECT_EQ(context.package.version.to_string(), source.at("version"));
    EXPECT_EQ(context.identifier, source.at("identifier"));
    const auto& build = source.at("build");
    // Size checks on each nested object make sure no sub-key goes unmapped: build has two keys,
    // bundle one, package four.
    EXPECT_EQ(build.size(), 2u);
    EXPECT_EQ(context.dev_url, build.at("devUrl"));
    EXPECT_EQ(context.frontend_dist, build.at("frontendDist"));
    EXPECT_EQ(source.at("bundle").size(), 1u);
    // The icon list is turned into JSON so the whole array, order included, is compared in one
    // step.
    EXPECT_EQ(nlohmann::json(context.bundle_icons), source.at("bundle").at("icon"));
    const auto& package = source.at("package");
    EXPECT_EQ(package.size(), 4u);
    EXPECT_EQ(context.package.name, package.at("name"));
    EXPECT_EQ(context.package.authors, package.at("authors"));
    EXPECT_EQ(context.package.description, package.at("description"));
    EXPECT_EQ(context.package.package_name, package.at("packageName"));

    // Each window: the keys the file sets reach their fields, every other field keeps its
    // default.
    const auto& windows = source.at("windows");
    // ASSERT rather than EXPECT, because the loop below indexes context.windows by the file's
    // window count.
    ASSERT_EQ(context.windows.size(), windows.size());
    // A default-constructed definition supplies the expected value of every key the file leaves
    // out.
    const WindowDefinition defaults;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // First direction: every key the file sets must have an entry in kWindowFields.
        for (const auto& [key, value] : windows[i].items()) {
            EXPECT_TRUE(kWindowFields.contains(key)) << "window key " << key << " has no field";
        }
        // Second direction: every field is compared, with the file's value where present and the
        // default otherwise; a window that omits "shadow", for example, must keep defaults.shadow.
        for (const auto& [key, field] : kWindowFields) {
            const nlohmann::json expected =
                windows[i].contains(key) ? windows[i].at(key) : field(defaults);
            EXPECT_EQ(field(context.windows[i]), expected) << "window " << i << ": " << key;
        }
    }
}

TEST(AppContextTest, WindowsAreFoundByLabelAndThePageGetsItsPolicyAndFiles) {
    const auto context = built();
    // Lookup by label is exact and case-sensitive: "main" is found, while "Main" and an unknown
    // label give nullptr.
    const WindowDefinition* main = context.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->label, "main");
    EXPECT_EQ(context.window("other"), nullptr);
    EXPECT_EQ(context.window("Main"), nullptr);
    // The context carries the fixed policy text unchanged and points at the same table object
    // defined above.
    EXPECT_EQ(context.content_security_policy, std::string(kContentSecurityPolicy));
    EXPECT_EQ(context.assets, &embedded_asset_table());
}

TEST(AppContextTest, DefaultIconIsRaw256PixelRgbaWithTransparentCornersOnly) {
    // The icon is raw pixels at four bytes each: 256 x 256 x 4 = 262144 bytes.
    const auto icon = built().default_window_icon;
    ASSERT_EQ(icon.width, 256);
    ASSERT_EQ(icon.height, 256);
    ASSERT_EQ(icon.rgba.size(), 262144u);
    // Alpha is the fourth byte of the pixel at row-major index y*256+x; for the corner (255, 255)
    // that is 65535*4+3 = 262143, the last byte of the buffer.
    const auto alpha = [&](int x, int y) {
        return icon.rgba[static_cast<std::size_t>((y * 256 + x) * 4 + 3)];
    };
    // The four corners must be fully transparent, while the edge midpoints and the centre must be
    // fully opaque, so only the corners are cut away.
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) {
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{128, 0}, {0, 128}, {128, 128}, {255, 128}, {128, 255}}) {
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    }
}

TEST(AppContextTest, PermissionSetAsResolved) {
    const auto permissions = built().permissions;
    // The count is pinned, so adding or removing a permission in the configuration means changing
    // 119 here; no command is denied.
    EXPECT_EQ(permissions.allowed_commands.size(), 119u);
    EXPECT_TRUE(permissions.denied_commands.empty());
    // Every allowed command carries the plugin prefix and at least one grant, and each grant is
    // local and bound to the window pattern "main".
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
    // Scope entries are listed among the commands too, under the fs plugin.
    EXPECT_TRUE(permissions.allowed_commands.contains("plugin:fs|scope-app-index"));

    // The scope is compared as an ordered vector with its duplicates, so reordering or merging the
    // repeated folder patterns changes the result; "*" entries cover direct children and "**"
    // entries cover any depth, as the glob test shows.
    const std::vector<std::string> expected_scope = {
        "$APPDATA",      "$APPDATA/*",       "$APPDATA",      "$APPDATA/*",
        "$APPDATA",      "$APPDATA/**",      "$APPDATA",      "$APPDATA/**",
        "$APPLOCALDATA", "$APPLOCALDATA/*",  "$APPLOCALDATA", "$APPLOCALDATA/*",
        "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**"};
    EXPECT_EQ(permissions.fs_allow, expected_scope);
    EXPECT_TRUE(permissions.fs_deny.empty());
}

// allows takes a command name, a window label and a flag, here always true; names and labels must
// match whole and with their letter case, the "plugin:" prefix is required, and only listed window
// commands pass, so title is allowed while close and set_title are refused.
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
    // The refusal text embeds the command name unchanged between fixed words.
    EXPECT_EQ(command_not_allowed_message("plugin:window|close"),
              "Command plugin:window|close not allowed by ACL");
}

TEST(AppContextTest, FileSystemScopeAdmitsTheDataFoldersAndNothingElse) {
    const auto permissions = built().permissions;
    // The two folders that the scope variables stand for; paths are checked against the patterns
    // once the variables are replaced.
    const ScopeVariables vars{"/home/u/.local/share/org.example.app",
                              "/home/u/.cache/org.example.app"};
    struct Case {
        const char* path;
        bool allowed;
    };
    // The folder itself, with or without a trailing slash, and anything below it at any depth are
    // admitted; a sibling whose name only starts with the folder's name ("org.example.app2"), a
    // shorter name, the parent, a relative path and the empty string are refused.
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
    // "*" stays within one path segment and "?" matches one character other than a slash, while
    // "**" also crosses slashes but needs the "/a/" before it; matching covers the whole text with
    // its case, so "*.png" fails against "x/y.png".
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
    // parse returns an optional, and comparing it with a SemanticVersion compares the contained
    // value.
    EXPECT_EQ(SemanticVersion::parse("0.1.0"), (SemanticVersion{0, 1, 0}));
    EXPECT_EQ(SemanticVersion::parse("12.0.345"), (SemanticVersion{12, 0, 345}));
    EXPECT_EQ(SemanticVersion::parse("0.1.0")->to_string(), "0.1.0");
    // Exactly three dot-separated decimal parts are accepted: missing or extra parts, an empty
    // part, a leading zero, a non-digit, a sign and trailing whitespace are all refused.
    for (const char* bad :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1..3", "1.2.x", "-1.2.3", "1.2.3 "}) {
        EXPECT_FALSE(SemanticVersion::parse(bad).has_value()) << bad;
    }
}

TEST(AppContextTest, ContentSecurityHashesGoToHtmlFilesOnly) {
    const auto& table = embedded_asset_table();
    // Hashes come back only for the HTML file, and a script key gets an empty list; lookup, like
    // find_stand_in, matches the key with its exact case.
    EXPECT_EQ(table.csp_hashes("/index.html").size(), 1u);
    EXPECT_TRUE(table.csp_hashes("/assets/index.js").empty());
    EXPECT_NE(table.lookup("/index.html"), nullptr);
    EXPECT_EQ(table.lookup("/Index.html"), nullptr);
}

} // namespace
// The header appends one script-src directive after "; ": "'self'" first, then each hash in order,
// separated by spaces; with no hashes only "'self'" remains.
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
    // The base policy must hold no script-src of its own, so the one
    // content_security_policy_header appends is the only script directive in the header.
    EXPECT_EQ(kContentSecurityPolicy.find("script-src"), std::string_view::npos);
}

} // namespace quillmarsh
