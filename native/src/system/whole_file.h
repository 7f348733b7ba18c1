// Reading and writing a whole file through one descriptor. A final symbolic link is never
// followed (O_NOFOLLOW): callers pass paths whose links they have already resolved and checked,
// so a link found there now was swapped in since, and may lead anywhere.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillmarsh {

class FileDescriptor;

// Reads the metadata of an open file into `status` and refuses what is not a regular file, as
// the kernel's own file copy does: a folder with EISDIR, anything else (a FIFO, a socket, a
// device) with EINVAL.
std::error_code regular_file_status(const FileDescriptor& file, struct stat& status);

// Reads the whole regular file at `path` into `bytes`; answers the system's error, if any. The
// open never waits (a FIFO or a device is refused, not waited on).
std::error_code read_whole_file(const std::filesystem::path& path,
                                std::vector<std::uint8_t>& bytes);

// As above, but a file of more than `max_size` bytes is refused with EFBIG before anything is
// read; `size` receives the size that the open file has (also when it is refused).
std::error_code read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                                std::uint64_t max_size, std::uint64_t& size);

// How `write_whole_file` opens its file.
struct WriteMode {
    bool append = false;     // write after what the file holds; otherwise truncate it first
    bool create = true;      // create the file when it does not exist
    bool create_new = false; // create the file, failing when it exists
    mode_t permissions = 0666;
};

// Writes `data` to the file at `path`, opened as `mode` says, and closes it, reporting a failed
// close too (a full disk, for one); answers the system's error, if any.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data,
                                 const WriteMode& mode = {});

} // namespace quillmarsh
