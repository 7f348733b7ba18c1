// The file-system scope: which paths the shell's file-system service may touch.
//
// A page names a path either absolutely or beginning with "$APPDATA" or "$APPLOCALDATA". The
// path is resolved first (".." parts and symbolic links, as far as the path exists) and must
// then lie inside the permission set's scope; so must the object that a followed link leads to.
// Anything else is refused before it is touched.
#pragma once

#include "system/error.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class PermissionSet;

// A folder variable of the file-system scope: "$APPDATA" and "$APPLOCALDATA" stand for the
// application data and local data folders. An empty path is a folder that is not known.
struct ScopeVariables {
    std::filesystem::path app_data;
    std::filesystem::path app_local_data;
};

// Whether the scope entries admit `path`, which must already be absolute and resolved (no "."
// or ".." parts, links followed); the variables must be resolved the same way. An entry whose
// variable is unknown admits nothing; a denial wins over any admission.
[[nodiscard]] bool scope_admits(const std::vector<std::string>& allow,
                                const std::vector<std::string>& deny,
                                const std::filesystem::path& path, const ScopeVariables& variables);

// A path that a page named, resolved and checked: the path to work on.
struct ScopedPath {
    std::filesystem::path path;   // with a final link left alone
    std::filesystem::path target; // what a followed final link leads to; else `path`
};

// Expands a leading folder variable of `text` with `folders` (as the system gives them, not yet
// resolved) and resolves the path, with every folder above it resolved but a final link left
// alone; `follow` also admits the target of a final link only when that target lies in the
// scope too, and gives it as `target`. A path out of the scope is refused ("forbidden path:
// <text>"), and so are a path holding a NUL, a relative one and one whose folder variable is
// not known ("unknown path").
[[nodiscard]] ErrorOr<ScopedPath> resolve_scoped_path(std::string_view text,
                                                      const PermissionSet& permissions,
                                                      const ScopeVariables& folders, bool follow);

} // namespace quillmarsh
