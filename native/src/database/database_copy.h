// A copy of a database file through the engine's online backup, so that it holds every
// committed change whatever the file's journal mode: in WAL mode the newest changes are still
// in the "-wal" file beside it, which a copy of the file's bytes would miss.
#pragma once

#include "system/error.h"

#include <chrono>
#include <filesystem>

namespace quillmarsh {

// Copies the database in `source` (an existing file; it is only read) into `target`, a path
// where nothing is yet, through a read-only connection of its own that waits up to
// `busy_timeout` for a lock that another connection holds. The copy keeps the source's journal
// mode; no journal file is made beside it. On failure `target` may hold part of a copy, which
// the caller removes. Putting the copy on the disk is left to the caller.
//
// A failure that a failed system call caused (a full disk, a folder that cannot be written) is
// told in the system's own words, as an errno error; any other keeps the engine's ("file is not
// a database").
[[nodiscard]] ErrorOr<void> copy_database_file(const std::filesystem::path& source,
                                               const std::filesystem::path& target,
                                               std::chrono::milliseconds busy_timeout);

} // namespace quillmarsh
