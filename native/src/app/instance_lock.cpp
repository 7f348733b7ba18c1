// The data folder's lock: an flock on "quillmarsh.lock", held through one open file description.
#include "app/instance_lock.h"

#include "commands/file_commands.h"
#include "system/file_descriptor.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmarsh {

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor of the description drops the lock
}

InstanceLockAttempt InstanceLockAttempt::acquire(const std::filesystem::path& data_dir) {
    InstanceLockAttempt attempt;
    attempt.lock_file = data_dir / kInstanceLockFileName;
    // A folder that cannot be made shows up as the open's failure below.
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);

    const int fd = ::open(attempt.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        attempt.error = last_os_error();
        return attempt;
    }
    InstanceLock lock(fd); // closes the file again on every early return below
    int rc;
    do {
        rc = ::flock(lock.m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            attempt.outcome = Outcome::held;
        } else {
            attempt.error = last_os_error();
        }
        return attempt;
    }
    attempt.outcome = Outcome::acquired;
    attempt.lock.emplace(std::move(lock));
    return attempt;
}

std::string already_running_message(std::string_view product_name,
                                    const std::filesystem::path& data_dir) {
    return std::string(product_name) + " is already running with the data folder " +
           path_text(data_dir) + ".";
}

std::string unlocked_start_message(const InstanceLockAttempt& attempt) {
    return "Cannot lock " + path_text(attempt.lock_file) + ": " + os_error_text(attempt.error) +
           "; starting without the guard against a second process on the same data folder";
}

} // namespace quillmarsh
