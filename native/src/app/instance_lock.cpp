// The locks of one process per database: flocks on "quillmarsh.lock" and on "quillmarsh.db",
// each held through one open file description.
#include "app/instance_lock.h"

#include "commands/file_commands.h"
#include "database/database.h"
#include "system/file_descriptor.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmarsh {

namespace {

struct FileLock {
    enum class State { locked, held, failed };
    State state = State::failed;
    int fd = -1; // for `locked`
    std::error_code error;
};

// Opens `file` (created when missing) and takes its flock without waiting. A file that may not
// be written is opened for reading only, which is all that flock needs. O_NONBLOCK: a FIFO
// found there must not stop the start.
FileLock take_lock(const std::filesystem::path& file) {
    FileLock result;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        result.error = last_os_error();
        return result;
    }
    FileDescriptor descriptor(fd); // closes the file again on every early return below
    int rc;
    do {
        rc = ::flock(descriptor.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            result.state = FileLock::State::held;
        } else {
            result.error = last_os_error();
        }
        return result;
    }
    result.state = FileLock::State::locked;
    result.fd = descriptor.release();
    return result;
}

void close_if_open(int& fd) {
    if (fd >= 0)
        ::close(std::exchange(fd, -1)); // closing the last descriptor drops the lock
}

} // namespace

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_folder_fd(std::exchange(other.m_folder_fd, -1)),
      m_database_fd(std::exchange(other.m_database_fd, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        m_folder_fd = std::exchange(other.m_folder_fd, -1);
        m_database_fd = std::exchange(other.m_database_fd, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    release();
}

void InstanceLock::release() {
    close_if_open(m_database_fd);
    close_if_open(m_folder_fd);
}

InstanceLockAttempt InstanceLockAttempt::acquire(const std::filesystem::path& data_dir) {
    InstanceLockAttempt attempt;
    attempt.lock_file = data_dir / kInstanceLockFileName;
    attempt.database_file = data_dir / kDatabaseFileName;
    // A folder that cannot be made shows up as the opens' failures below.
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);

    // The folder's lock first: a second start on the same folder meets it and hands over. One
    // that cannot be taken (say, a folder stands in its place) leaves the guard to the
    // database's lock.
    FileLock folder = take_lock(attempt.lock_file);
    if (folder.state == FileLock::State::held) {
        attempt.outcome = Outcome::held;
        attempt.held_file = attempt.lock_file;
        return attempt;
    }
    InstanceLock folder_lock(folder.fd, -1);
    FileLock database = take_lock(attempt.database_file);
    switch (database.state) {
    case FileLock::State::held:
        attempt.outcome = Outcome::held;
        attempt.held_file = attempt.database_file;
        break;
    case FileLock::State::failed:
        attempt.outcome = Outcome::failed;
        attempt.error = database.error;
        if (folder.state == FileLock::State::locked)
            attempt.lock.emplace(std::move(folder_lock));
        break;
    case FileLock::State::locked:
        attempt.outcome = Outcome::acquired;
        folder_lock.m_database_fd = database.fd;
        attempt.lock.emplace(std::move(folder_lock));
        break;
    }
    return attempt;
}

std::string already_running_message(std::string_view product_name,
                                    const std::filesystem::path& data_dir) {
    return std::string(product_name) + " is already running with the data folder " +
           path_text(data_dir) + ".";
}

std::string database_in_use_message(std::string_view product_name,
                                    const std::filesystem::path& database_file) {
    return std::string(product_name) + " is already running with the database " +
           path_text(database_file) + ".";
}

std::string unlocked_start_message(const InstanceLockAttempt& attempt) {
    return "Cannot lock " + path_text(attempt.database_file) + ": " + os_error_text(attempt.error) +
           "; starting without the guard against a second process on the same database";
}

} // namespace quillmarsh
