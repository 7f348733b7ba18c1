// Whole-file reads and writes over POSIX descriptors, retrying calls that a signal interrupts.
#include "system/whole_file.h"

#include "system/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace quillmarsh {

std::error_code regular_file_status(const FileDescriptor& file, struct stat& status) {
    if (::fstat(file.get(), &status) != 0)
        return last_os_error();
    if (S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(status.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    return {};
}

std::error_code read_whole_file(const std::filesystem::path& path,
                                std::vector<std::uint8_t>& bytes) {
    std::uint64_t size = 0;
    return read_whole_file(path, bytes, std::numeric_limits<std::uint64_t>::max(), size);
}

std::error_code read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                                std::uint64_t max_size, std::uint64_t& size) {
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer; only regular files
    // are read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return last_os_error();
    struct stat status {};
    if (std::error_code refused = regular_file_status(file, status))
        return refused;
    size = static_cast<std::uint64_t>(status.st_size);
    if (size > max_size)
        return std::make_error_code(std::errc::file_too_large);
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_os_error();
        }
        if (n == 0)
            break;
        // A file that grew since it was measured is refused all the same.
        if (static_cast<std::uint64_t>(n) > max_size - bytes.size())
            return std::make_error_code(std::errc::file_too_large);
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return {};
}

std::error_code write_whole_file(const std::filesystem::path& path, std::string_view data,
                                 const WriteMode& mode) {
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (mode.append ? O_APPEND : O_TRUNC);
    if (mode.create)
        flags |= O_CREAT;
    if (mode.create_new)
        flags |= O_CREAT | O_EXCL;
    FileDescriptor file(::open(path.c_str(), flags, mode.permissions));
    if (!file.valid())
        return last_os_error();
    while (!data.empty()) {
        ssize_t n = ::write(file.get(), data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_os_error();
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return file.close();
}

} // namespace quillmarsh
