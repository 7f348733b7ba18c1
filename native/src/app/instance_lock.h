// One process per data folder. The note store assumes that it alone writes `quillmarsh.db`
// (whole-record saves, backups copied while no other command runs), so a process takes an
// exclusive lock on its data folder before it opens the store, and a second process on the same
// folder finds the lock held and stays away from the store.
//
// The lock is an flock on the file "quillmarsh.lock" beside the store. It belongs to the lock
// file's open file description, which only this process holds (the descriptor is
// close-on-exec, so programs that the app starts never inherit it); the system drops it when
// the descriptor closes, at the latest when the process ends in whatever way, SIGKILL included,
// so a crash never leaves a stale lock. The file itself stays; its presence means nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmarsh {

inline constexpr std::string_view kInstanceLockFileName = "quillmarsh.lock";

// Holds the lock for as long as it lives.
class InstanceLock {
public:
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    friend struct InstanceLockAttempt;
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

struct InstanceLockAttempt {
    enum class Outcome {
        acquired, // `lock` holds the folder
        held,     // another open of the lock file holds it: another process runs on the folder
        failed,   // the lock file could not be opened or locked; `error` tells why
    };

    // Creates `data_dir` when it is missing (as the note store would), then opens or creates
    // the lock file in it and tries the lock without waiting.
    static InstanceLockAttempt acquire(const std::filesystem::path& data_dir);

    Outcome outcome = Outcome::failed;
    std::optional<InstanceLock> lock;
    std::error_code error;
    std::filesystem::path lock_file;
};

// What a second start on a held folder tells the user: "<product> is already running with the
// data folder <folder>."
std::string already_running_message(std::string_view product_name,
                                    const std::filesystem::path& data_dir);

// The warning of a start that could not take the lock and goes on without it: the store's own
// open then reports a folder it cannot use, and a folder it can use is used unguarded.
std::string unlocked_start_message(const InstanceLockAttempt& attempt);

} // namespace quillmarsh
