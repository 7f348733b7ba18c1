// The program's built-in configuration: one `AppContext` record made once at start-up by
// `build_app_context` and read, never changed, for the rest of the run.
//
// It holds the product settings, the definition of window "main", the package information, the
// default window icon as raw pixels, the permission set that decides which calls of the shell's
// own services ("plugin:<service>|<command>") the page may make and on which folders, and the
// table of the embedded page files. Every value is a constant of the build: the window and the
// permission data come from native/config, the icon from native/icons, the page files from the
// page's build output. Nothing here touches GTK or WebKit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The window-configuration keys of one window. Sizes are in logical pixels.
struct WindowDefinition {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool devtools = false;
    bool javascript_disabled = false;
    bool zoom_hotkeys_enabled = false;
    bool use_https_scheme = false;
};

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

// One grant of a service command: for the embedded page only (never a remote address), for the
// windows whose label matches `window_pattern` (a glob: "*" any run of characters, "?" one).
struct CommandGrant {
    bool local = true;
    std::string window_pattern;
};

// A folder variable of the file-system scope: "$APPDATA" and "$APPLOCALDATA" stand for the
// application data and local data folders.
struct ScopeVariables {
    std::filesystem::path app_data;
    std::filesystem::path app_local_data;
};

class PermissionSet {
public:
    // Full command names as the page sends them: "plugin:<service>|<command>". Each name maps
    // to one grant per permission of the capability that allows it.
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> denied_commands;
    // The file-system service's global scope: glob patterns over absolute paths, with a leading
    // folder variable. "$APPDATA" is the folder itself, "$APPDATA/*" its direct children,
    // "$APPDATA/**" everything beneath it.
    std::vector<std::string> fs_allow;
    std::vector<std::string> fs_deny;

    // Whether the page of window `window_label` (local content when `local`) may call
    // `full_name`. A denial wins over any grant.
    [[nodiscard]] bool allows(std::string_view full_name, std::string_view window_label,
                              bool local) const;

    // Whether the file-system scope admits `path`, which must already be absolute and resolved
    // (no "." or ".." parts, links followed); the variables must be resolved the same way.
    [[nodiscard]] bool fs_path_allowed(const std::filesystem::path& path,
                                       const ScopeVariables& variables) const;
};

// The text that rejects a call of a service command that the permission set does not allow.
[[nodiscard]] std::string command_not_allowed_message(std::string_view full_name);

// Glob matching as the permission set uses it: "**" matches any run of characters, "*" any run
// without "/", "?" one character other than "/"; everything else matches itself, byte for byte.
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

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

    // Nothing to prepare: the table was laid out by the build.
    void setup() const {}
    [[nodiscard]] const AssetEntry* lookup(std::string_view key) const {
        return find ? find(key) : nullptr;
    }
    // The hashes meant for every HTML file, then those recorded for `key` (none are).
    [[nodiscard]] std::vector<std::string_view> csp_hashes(std::string_view key) const;
};

// The table of the embedded page, defined by the code that the build generates from the page's
// build output; linked into the program only.
const AssetTable& embedded_asset_table();

// A 256 x 256 RGBA picture, 8 bits per channel, rows top to bottom, unpadded.
struct IconPixels {
    std::span<const unsigned char> rgba;
    int width = 0;
    int height = 0;
};

struct AppContext {
    std::string product_name;
    std::string version;    // "0.1.0", the configuration's version text
    std::string identifier; // names the application data folder
    std::vector<WindowDefinition> windows;
    std::string dev_url;    // the page's development server, unused by the built program
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::optional<std::string> content_security_policy; // none configured
    PackageInfo package;
    IconPixels default_window_icon;
    PermissionSet permissions;
    const AssetTable* assets = nullptr;

    [[nodiscard]] const WindowDefinition* window(std::string_view label) const;
};

// The constants of the package's Windows resources, which a Linux executable cannot carry; the
// shell reports the package kind from here.
inline constexpr std::string_view kResourceFileVersion = "1.0.3";
inline constexpr std::string_view kResourceCompanyName = "quillmarsh";
inline constexpr std::string_view kBundleType = "MSI";

// Builds the whole record from the build's constants; touches no file, network or environment.
// Fails (with the reason) only when one of its parses fails, which these constants rule out.
struct AppContextResult {
    std::optional<AppContext> context;
    std::string error;
};
[[nodiscard]] AppContextResult build_app_context();

} // namespace quillmarsh
