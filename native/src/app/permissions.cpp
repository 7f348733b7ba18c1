// The permission set's two questions: may the page call this service command, and may the
// file-system service touch this path (the scope itself is fs_scope.cpp's).
#include "app/permissions.h"

namespace quillmarsh {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Backtracking over the last "*" or "**" seen: enough for the short patterns of the scope.
    std::size_t p = 0, t = 0;
    std::size_t star_p = std::string_view::npos, star_t = 0;
    // Tells whether the star now remembered was written "**", which decides whether it may grow
    // over "/".
    bool star_crosses = false;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_crosses = p + 1 < pattern.size() && pattern[p + 1] == '*';
            p += star_crosses ? 2 : 1;
            star_p = p;
            star_t = t;
            continue;
        }
        if (p < pattern.size() &&
            (pattern[p] == text[t] || (pattern[p] == '?' && text[t] != '/'))) {
            ++p;
            ++t;
            continue;
        }
        // A single star may not grow over "/", which keeps "*" inside one path segment; "**" grows
        // over any character.
        if (star_p != std::string_view::npos && (star_crosses || text[star_t] != '/')) {
            p = star_p;
            t = ++star_t;
            continue;
        }
        return false;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool PermissionSet::allows(std::string_view full_name, std::string_view window_label,
                           bool local) const {
    const auto admits = [&](const std::vector<CommandGrant>& grants) {
        for (const auto& grant : grants) {
            if ((grant.local || !local) && glob_match(grant.window_pattern, window_label)) {
                return true;
            }
        }
        return false;
    };
    // Denials are looked up first, and they count only when one of their grants admits this
    // window, so a denial aimed at other windows does not block this one.
    if (const auto denied = denied_commands.find(full_name);
        denied != denied_commands.end() && admits(denied->second)) {
        return false;
    }
    const auto allowed = allowed_commands.find(full_name);
    // A name found in neither map is refused.
    return allowed != allowed_commands.end() && admits(allowed->second);
}

bool PermissionSet::fs_path_allowed(const std::filesystem::path& path,
                                    const ScopeVariables& variables) const {
    return scope_admits(fs_allow, fs_deny, path, variables);
}

std::string command_not_allowed_message(std::string_view full_name) {
    // For example, "plugin:fs|read_file" gives "Command plugin:fs|read_file not allowed by ACL".
    return "Command " + std::string(full_name) + " not allowed by ACL";
}

} // namespace quillmarsh
