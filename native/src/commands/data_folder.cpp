/*
 * Resolves the data folder and checks the page's paths, comparing canonical paths part by part.
 */
#include "commands/data_folder.h"

#include <cerrno>
#include <iterator>

namespace quillmarsh {
namespace fs = std::filesystem;

ErrorOr<fs::path> app_data_folder(const AppHandle& app) {
    // An unset resolver counts as an unresolvable folder.
    std::optional<fs::path> folder = app.app_data_dir ? app.app_data_dir() : std::nullopt;
    if (!folder)
        return Error::refusal("unknown path");
    return std::move(*folder);
}

ErrorOr<void> refuse_nul(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return Error::from_errno(EINVAL);
    return {};
}

bool lies_within(const fs::path& inner, const fs::path& outer, bool or_same) {
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        // A trailing separator leaves an empty last part; it adds nothing to the folder.
        if (out->empty() && std::next(out) == outer.end())
            break;
        if (in == inner.end() || *in != *out)
            return false;
    }
    // Every part of `outer` matched. If `inner` has nothing left, it is the same folder: "/a/b"
    // against "/a/b/" gets here with no part left.
    if (in == inner.end())
        return or_same;
    return true;
}

} // namespace quillmarsh
