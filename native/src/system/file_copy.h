// Copies that reach the disk: a file, or a folder tree, each file written under a temporary name,
// flushed and only then renamed, so that no file is ever cut short under its own name; and the
// flushing of a folder's entries. The backup is made of these.
#pragma once

#include "system/error.h"

#include <filesystem>

namespace quillmarsh {

// Creates the folder `path` with its parents; answers whether it made the folder (false: it was
// there already).
[[nodiscard]] ErrorOr<bool> create_folders(const std::filesystem::path& path);

// Asks the system to put a folder's entries (files created, renamed or copied into it) on the
// disk. Some file systems cannot flush a folder and say so with EINVAL; their entries are as
// safe as they get, and that is no failure.
[[nodiscard]] ErrorOr<void> flush_folder(const std::filesystem::path& path);

// A folder that the caller made must reach the disk: flushed as `flush_folder` does. One it
// found (the user's own, perhaps a drop folder that may be written but not read) is flushed only
// as far as the system lets, and its failure is none.
[[nodiscard]] ErrorOr<void> flush_folder_if_made(const std::filesystem::path& path, bool made);

// A file under a temporary name of its own, removed again when it goes out of scope unless it
// has been given its final name.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // Gives the file its final name, replacing a file of that name.
    [[nodiscard]] ErrorOr<void> rename_to(const std::filesystem::path& target);

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

// Copies the regular file at `source` (a link followed) to `target` with the source's
// permissions, replacing a file there. The copy is written under a temporary name beside
// `target`, put on the disk and only then renamed, so that `target` is never a copy cut short.
// The kernel moves the bytes; every failure is the system's own, a full disk as "No space left
// on device" (the standard library's copy reports a copy cut short as an input/output error).
[[nodiscard]] ErrorOr<void> copy_file_to_disk(const std::filesystem::path& source,
                                              const std::filesystem::path& target);

// Copies the folder tree at `source` into `destination` (created with its parents). Folders are
// descended into; every other entry, links included, goes through `copy_file_to_disk`, which
// follows a link to its target and replaces an existing file. Each folder that the copy made is
// flushed once its entries are copied. Stops at the first failure.
[[nodiscard]] ErrorOr<void> copy_tree_to_disk(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);

} // namespace quillmarsh
