// The permission set: which calls of the shell's own services ("plugin:<service>|<command>")
// the page of a window may make, and on which folders the file-system service may work.
#pragma once

#include "app/fs_scope.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// One grant of a service command: for the embedded page only (never a remote address), for the
// windows whose label matches `window_pattern` (a glob: "*" any run of characters, "?" one).
struct CommandGrant {
    bool local = true;
    std::string window_pattern;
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

} // namespace quillmarsh
