// Reading and writing a whole file through one descriptor. A final symbolic link is never
// followed (O_NOFOLLOW): callers pass paths whose links they have already resolved and checked,
// so a link found there now was swapped in since, and may lead anywhere.
#pragma once

#include "system/error.h"
#include "system/file_descriptor.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The metadata of an open file, or the refusal of what is not a regular file, as the kernel's
// own file copy refuses it: a folder with EISDIR, anything else (a FIFO, a socket, a device)
// with EINVAL.
[[nodiscard]] ErrorOr<struct stat> regular_file_status(const FileDescriptor& file);

// A regular file opened for reading, and its size when it was opened.
struct RegularFile {
    FileDescriptor descriptor;
    std::uint64_t size = 0;
};

// Opens the regular file at `path` for reading. The open never waits (a FIFO or a device is
// refused, not waited on).
[[nodiscard]] ErrorOr<RegularFile> open_regular_file(const std::filesystem::path& path);

// The bytes of `file` from where it stands to its end; more than `max_size` of them (a file that
// grew since it was measured) are refused with EFBIG.
[[nodiscard]] ErrorOr<std::vector<std::uint8_t>>
read_to_end(const RegularFile& file,
            std::uint64_t max_size = std::numeric_limits<std::uint64_t>::max());

// The whole regular file at `path`: `open_regular_file` and `read_to_end` in one.
[[nodiscard]] ErrorOr<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

// How `write_whole_file` opens its file.
struct WriteMode {
    bool append = false;     // write after what the file holds; otherwise truncate it first
    bool create = true;      // create the file when it does not exist
    bool create_new = false; // create the file, failing when it exists
    mode_t permissions = 0666;
};

// Writes `data` to the file at `path`, opened as `mode` says, and closes it, reporting a failed
// close too (a full disk, for one).
[[nodiscard]] ErrorOr<void> write_whole_file(const std::filesystem::path& path,
                                             std::string_view data, const WriteMode& mode = {});

} // namespace quillmarsh
