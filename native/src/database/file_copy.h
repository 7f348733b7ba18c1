// A copy of a database file through the engine's online backup, so that it holds every
// committed change whatever the file's journal mode: in WAL mode the newest changes are still
// in the "-wal" file beside it, which a copy of the file's bytes would miss.
#pragma once

#include "database/result.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace quillmarsh {

// Copies the database in `source` (an existing file; it is only read) into `target`, a path
// where nothing is yet, through a read-only connection of its own. The copy keeps the source's
// journal mode; no journal file is made beside it. On failure `target` may hold part of a copy,
// which the caller removes. Putting the copy on the disk is left to the caller.
struct DatabaseCopyFailure {
    DbError engine;
    // The system's error when a failed system call caused the engine's failure (a full disk,
    // a folder that cannot be written), so that it can be told in the system's own words.
    std::error_code system;
};

[[nodiscard]] std::optional<DatabaseCopyFailure>
copy_database_file(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace quillmarsh
