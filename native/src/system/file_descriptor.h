// An owned POSIX file descriptor, and the error that the last failed system call left in errno.
// Used where a file is read or written through descriptors rather than streams, so that every
// early return closes what it opened.
#pragma once

#include <cerrno>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace quillmarsh {

// The error of the last failed system call, as errno holds it now.
inline std::error_code last_os_error() {
    return {errno, std::system_category()};
}

// Closes its descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Hands the descriptor over to the caller, who closes it from now on.
    int release() { return std::exchange(m_fd, -1); }
    bool valid() const { return m_fd >= 0; }
    // Closes now, reporting the failure that a deferred close would hide (a full disk, for one).
    std::error_code close() {
        int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? std::error_code() : last_os_error();
    }

private:
    int m_fd;
};

} // namespace quillmarsh
