// An owned POSIX file descriptor. Used where a file is read or written through descriptors
// rather than streams, so that every early return closes what it opened.
#pragma once

#include "system/error.h"

#include <utility>

#include <unistd.h>

namespace quillmarsh {

// Closes its descriptor when it goes out of scope. Move-only.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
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
    ErrorOr<void> close() {
        int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return Error::from_last_errno();
        return {};
    }

private:
    int m_fd;
};

} // namespace quillmarsh
