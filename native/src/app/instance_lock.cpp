// The locks of one process per database: flocks on "quillmarsh.lock" and on "quillmarsh.db",
// each held through one open file description.
#include "app/instance_lock.h"

#include "database/database.h"
#include "system/error.h"
#include "system/file_descriptor.h"
#include "system/path_text.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmarsh {

namespace {

struct FileLock {
    enum class State { locked, held };
    State state = State::held;
    int fd = -1; // for `locked`
};

// Opens `file` (created when missing) and takes its flock without waiting. A file that may not
// be written is opened for reading only, which is all that flock needs. O_NONBLOCK: a FIFO
// found there must not stop the start.
ErrorOr<FileLock> take_lock(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Error::from_last_errno();
    FileDescriptor descriptor(fd); // closes the file again on every early return below
    int rc;
    do {
        rc = ::flock(descriptor.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK)
            return FileLock{FileLock::State::held, -1};
        return Error::from_last_errno();
    }
    return FileLock{FileLock::State::locked, descriptor.release()};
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
    const ErrorOr<FileLock> folder = take_lock(attempt.lock_file);
    if (folder.is_ok() && folder.value().state == FileLock::State::held) {
        attempt.outcome = Outcome::held;
        attempt.held_file = attempt.lock_file;
        return attempt;
    }
    const bool folder_locked = folder.is_ok();
    InstanceLock folder_lock(folder_locked ? folder.value().fd : -1, -1);
    const ErrorOr<FileLock> database = take_lock(attempt.database_file);
    if (database.is_error()) {
        attempt.outcome = Outcome::failed;
        attempt.error = database.error();
        if (folder_locked)
            attempt.lock.emplace(std::move(folder_lock));
    } else if (database.value().state == FileLock::State::held) {
        attempt.outcome = Outcome::held;
        attempt.held_file = attempt.database_file;
    } else {
        attempt.outcome = Outcome::acquired;
        folder_lock.m_database_fd = database.value().fd;
        attempt.lock.emplace(std::move(folder_lock));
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
    const Error why = attempt.error.value_or(Error::refusal("the lock was not taken"));
    return why.with_context("Cannot lock " + path_text(attempt.database_file)).message() +
           "; starting without the guard against a second process on the same database";
}

} // namespace quillmarsh
