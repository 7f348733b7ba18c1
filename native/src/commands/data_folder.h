// The application data folder as the file commands and the backup see it: where it is, the
// attachments folder inside it, and the checks on the paths that the page names.
#pragma once

#include "commands/dispatch.h"
#include "system/error.h"

#include <filesystem>
#include <string_view>

namespace quillmarsh {

inline constexpr std::string_view kAttachmentsFolderName = "attachments";

// The application data folder, resolved anew; "unknown path" when it cannot be resolved.
[[nodiscard]] ErrorOr<std::filesystem::path> app_data_folder(const AppHandle& app);

// The system's calls end a path at its first NUL, so a path holding one would name another file
// than the text says; such paths are refused as the system refuses an invalid argument:
// "Invalid argument (os error 22)".
[[nodiscard]] ErrorOr<void> refuse_nul(std::string_view path);

// True when `inner` is `outer` itself (if `or_same`) or lies below it, both in canonical form.
[[nodiscard]] bool lies_within(const std::filesystem::path& inner,
                               const std::filesystem::path& outer, bool or_same);

} // namespace quillmarsh
