// Whole-file reads and writes over POSIX descriptors, retrying calls that a signal interrupts.
#include "system/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quillmarsh {

ErrorOr<struct stat> regular_file_status(const FileDescriptor& file) {
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return Error::from_last_errno();
    // Folders are tested first so they get EISDIR; every other non-regular kind falls to EINVAL
    // below.
    if (S_ISDIR(status.st_mode))
        return Error::from_errno(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Error::from_errno(EINVAL);
    return status;
}

ErrorOr<RegularFile> open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer; only regular files
    // are read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return Error::from_last_errno();
    QM_TRY_ASSIGN(const struct stat status, regular_file_status(file));
    // The size is the fstat value at opening; a caller can pass it to `read_to_end` as `max_size`
    // to refuse a file that grew since.
    return RegularFile{std::move(file), static_cast<std::uint64_t>(status.st_size)};
}

ErrorOr<std::vector<std::uint8_t>> read_to_end(const RegularFile& file, std::uint64_t max_size) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.descriptor.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::from_last_errno();
        }
        if (n == 0)
            break;
        // Subtracting keeps the test free of overflow, since `bytes.size()` never passes
        // `max_size`: with a limit of 100, 90 held and 20 read, 20 > 10 gives EFBIG.
        if (static_cast<std::uint64_t>(n) > max_size - bytes.size())
            return Error::from_errno(EFBIG);
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

ErrorOr<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    QM_TRY_ASSIGN(const RegularFile file, open_regular_file(path));
    // No limit is passed, so the default maximum applies; the descriptor closes when `file` leaves
    // scope.
    return read_to_end(file);
}

ErrorOr<void> write_whole_file(const std::filesystem::path& path, std::string_view data,
                               const WriteMode& mode) {
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (mode.append ? O_APPEND : O_TRUNC);
    if (mode.create)
        flags |= O_CREAT;
    // With O_EXCL an existing file makes the open fail, whatever `create` says.
    if (mode.create_new)
        flags |= O_CREAT | O_EXCL;
    // `permissions` counts only when the file is created, and the process umask still narrows it.
    FileDescriptor file(::open(path.c_str(), flags, mode.permissions));
    if (!file.valid())
        return Error::from_last_errno();
    while (!data.empty()) {
        // A short write only shortens `data` by what was written; the loop resumes from there.
        ssize_t n = ::write(file.get(), data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::from_last_errno();
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return file.close();
}

} // namespace quillmarsh
