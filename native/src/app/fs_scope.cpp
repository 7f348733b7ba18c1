// The file-system scope: expanding the folder variables of the scope's entries and of the
// paths that pages name, and checking resolved paths against the entries.
#include "app/fs_scope.h"

#include "app/permissions.h"

#include <optional>
#include <system_error>
#include <utility>

namespace quillmarsh {

namespace fs = std::filesystem;

namespace {

// The application data folder for the file-system scope, as a text without a trailing "/".
std::string folder_text(const fs::path& folder) {
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

struct Variable {
    std::string_view name;
    const fs::path* folder;
};

// The folder variable that `text` begins with as a whole part ("$APPDATA" alone or followed by
// "/"), or nothing: "$APPDATAX" names no variable.
std::optional<Variable> leading_variable(std::string_view text, const ScopeVariables& vars) {
    const Variable known[] = {{"$APPLOCALDATA", &vars.app_local_data},
                              {"$APPDATA", &vars.app_data}};
    for (const auto& variable : known) {
        if (text.starts_with(variable.name) &&
            (text.size() == variable.name.size() || text[variable.name.size()] == '/')) {
            return variable;
        }
    }
    return std::nullopt;
}

// The scope entry with its leading variable replaced, or nothing for an entry whose variable is
// unknown (it admits nothing).
std::optional<std::string> expand_scope_entry(std::string_view entry, const ScopeVariables& vars) {
    if (const auto variable = leading_variable(entry, vars)) {
        const fs::path& folder = *variable->folder;
        if (folder.empty() || !folder.is_absolute()) {
            return std::nullopt;
        }
        return folder_text(folder) + std::string(entry.substr(variable->name.size()));
    }
    if (entry.starts_with('/')) {
        return std::string(entry);
    }
    return std::nullopt;
}

fs::path resolved(const fs::path& path) {
    std::error_code ignored;
    auto result = fs::weakly_canonical(path, ignored);
    return ignored ? path.lexically_normal() : result;
}

// The path that `text` names: a leading folder variable replaced by its folder, or `text`
// itself; `unknown` is set when the variable's folder is not known.
fs::path expanded_path(std::string_view text, const ScopeVariables& folders, bool& unknown) {
    if (const auto variable = leading_variable(text, folders)) {
        if (variable->folder->empty()) {
            unknown = true;
            return {};
        }
        return *variable->folder / fs::path(text.substr(variable->name.size())).relative_path();
    }
    return fs::path(text);
}

} // namespace

bool scope_admits(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                  const fs::path& path, const ScopeVariables& variables) {
    if (!path.is_absolute()) {
        return false;
    }
    const std::string text = folder_text(path);
    const auto matches_any = [&](const std::vector<std::string>& entries) {
        for (const auto& entry : entries) {
            const auto pattern = expand_scope_entry(entry, variables);
            if (pattern && glob_match(*pattern, text)) {
                return true;
            }
        }
        return false;
    };
    return !matches_any(deny) && matches_any(allow);
}

ErrorOr<ScopedPath> resolve_scoped_path(std::string_view text_view,
                                        const PermissionSet& permissions,
                                        const ScopeVariables& folders, bool follow) {
    const std::string text(text_view);
    // The system calls would stop reading at a NUL byte while the scope check reads on, so a
    // path holding one could name something else than what was checked.
    if (text.find('\0') != std::string::npos) {
        return Error::refusal("forbidden path: the path holds a NUL byte");
    }
    bool unknown = false;
    const fs::path path = expanded_path(text, folders, unknown);
    if (unknown) {
        return Error::refusal("unknown path");
    }
    if (!path.is_absolute()) {
        return Error::refusal("path must be absolute or begin with $APPDATA or $APPLOCALDATA: " +
                              text);
    }

    // The path itself, with every folder above it resolved but a final link left alone.
    const auto leaf = path.lexically_normal().filename();
    const bool plain_leaf = !leaf.empty() && leaf != "." && leaf != "..";
    const fs::path itself =
        plain_leaf ? resolved(path.lexically_normal().parent_path()) / leaf : resolved(path);
    const ScopeVariables scope{folders.app_data.empty() ? fs::path() : resolved(folders.app_data),
                               folders.app_local_data.empty() ? fs::path()
                                                              : resolved(folders.app_local_data)};
    const fs::path target = follow ? resolved(path) : itself;
    if (!permissions.fs_path_allowed(itself, scope) ||
        (follow && !permissions.fs_path_allowed(target, scope))) {
        return Error::refusal("forbidden path: " + text);
    }
    return ScopedPath{itself, target};
}

} // namespace quillmarsh
