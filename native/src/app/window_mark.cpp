// The window mark: a flock on "quillmarsh.window.lock", exclusive while held, tested shared.
#include "app/window_mark.h"

#include "system/path_text.h"

#include <cerrno>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmarsh {

namespace {

// How often a waiting start tries the folder again: well below what a person notices.
constexpr std::chrono::milliseconds kRetryPause{20};

int flock_retrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

std::optional<WindowMark> WindowMark::take(const std::filesystem::path& data_dir) {
    const std::filesystem::path file = data_dir / kWindowMarkFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // Waits only for a later start's test of the mark, which drops its shared lock at once.
    if (flock_retrying(fd, LOCK_EX) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return WindowMark(fd);
}

WindowMark::WindowMark(WindowMark&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

WindowMark& WindowMark::operator=(WindowMark&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

WindowMark::~WindowMark() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor drops the mark
}

bool window_shown(const std::filesystem::path& data_dir) {
    const std::filesystem::path file = data_dir / kWindowMarkFileName;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT; // no process has ever marked the folder
    const bool shown = flock_retrying(fd, LOCK_SH | LOCK_NB) != 0; // held, or in doubt
    ::close(fd);                                                   // drops a shared lock taken
    return shown;
}

bool holder_is_finishing(const InstanceLockAttempt& attempt,
                         const std::filesystem::path& data_dir) {
    // A database held through another folder's link is that folder's process: not ours to wait
    // for.
    return attempt.outcome == InstanceLockAttempt::Outcome::held &&
           attempt.held_file == attempt.lock_file && !window_shown(data_dir);
}

InstanceLockAttempt wait_for_finishing_holder(const std::filesystem::path& data_dir,
                                              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        InstanceLockAttempt attempt = InstanceLockAttempt::acquire(data_dir);
        if (attempt.outcome != InstanceLockAttempt::Outcome::held ||
            std::chrono::steady_clock::now() >= deadline || !holder_is_finishing(attempt, data_dir))
            return attempt;
        std::this_thread::sleep_for(kRetryPause);
    }
}

std::string finishing_holder_message(std::string_view product_name,
                                     const std::filesystem::path& data_dir) {
    return std::string(product_name) + " is still storing the last changes of the data folder " +
           path_text(data_dir) + "; waiting for it to end.";
}

} // namespace quillmarsh
