/*
 * Gives a path's native bytes as UTF-8, ill-formed sequences replaced by U+FFFD.
 */
#include "system/path_text.h"

#include "system/unicode.h"

namespace quillmarsh {

std::string path_text(const std::filesystem::path& path) {
    return unicode::lossy_utf8(path.native());
}

} // namespace quillmarsh
