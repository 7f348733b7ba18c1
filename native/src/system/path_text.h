// A path as the texts that reach the page or a message write it.
#pragma once

#include <filesystem>
#include <string>

namespace quillmarsh {

// `path` as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

} // namespace quillmarsh
