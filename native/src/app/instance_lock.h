// One process per database. The note store assumes that it alone writes `quillmarsh.db`
// (whole-record saves, backups copied while no other command runs), so a process takes
// exclusive locks before it opens the store, and a second process finds a lock held and stays
// away from the store.
//
// Two locks, both flocks: one on the database file itself, which guards the store whatever path
// leads to it (a symbolic or hard link from another data folder) and whatever happens to the
// folder's lock file meanwhile; and one on the file "quillmarsh.lock" beside it, which a second
// start on the same folder meets first and which decides the hand-over to the running window.
// flock never meets the engine's own fcntl locks on the database file on Linux. A lock belongs
// to its file's open file description, which only this process holds (the descriptors are
// close-on-exec, so programs that the app starts never inherit them); the system drops it when
// the descriptor closes, at the latest when the process ends in whatever way, SIGKILL included,
// so a crash never leaves a stale lock. The files themselves stay; their presence means nothing.
// A file this user may not write (left by a start under another user) is locked through a
// read-only descriptor: flock does not need write access.
#pragma once

#include "system/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmarsh {

inline constexpr std::string_view kInstanceLockFileName = "quillmarsh.lock";

// Holds its locks for as long as it lives. Its database descriptor must stay open while the
// store is open: closing any descriptor of a file drops the process's fcntl locks on it, the
// engine's included.
class InstanceLock {
public:
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    friend struct InstanceLockAttempt;
    InstanceLock(int folder_fd, int database_fd)
        : m_folder_fd(folder_fd), m_database_fd(database_fd) {}
    void release();
    int m_folder_fd;
    int m_database_fd;
};

struct InstanceLockAttempt {
    enum class Outcome {
        acquired, // `lock` guards the database (and the folder, when its lock file could be used)
        held,     // another process holds the folder's lock or the database's: `held_file`
        failed,   // the database could not be locked (`error` tells why); `lock` holds the
                  // folder's lock, if that could be taken
    };

    // Creates `data_dir` when it is missing (as the note store would), then locks the folder's
    // lock file and the database file, each opened or created, without waiting.
    static InstanceLockAttempt acquire(const std::filesystem::path& data_dir);

    Outcome outcome = Outcome::failed;
    std::optional<InstanceLock> lock;
    std::optional<Error> error;          // for `failed`: why the database could not be locked
    std::filesystem::path lock_file;     // the folder's lock file
    std::filesystem::path database_file; // the database file, as the folder names it
    std::filesystem::path held_file;     // for `held`: the one of the two that is held
};

// What a second start on a held folder tells the user: "<product> is already running with the
// data folder <folder>."
std::string already_running_message(std::string_view product_name,
                                    const std::filesystem::path& data_dir);

// What a start tells the user when the database is held through another path (a link from
// another data folder): "<product> is already running with the database <file>."
std::string database_in_use_message(std::string_view product_name,
                                    const std::filesystem::path& database_file);

// The warning of a start that could not lock the database and goes on without the guard: the
// store's own open then reports a file it cannot use, and a file it can use is used unguarded.
std::string unlocked_start_message(const InstanceLockAttempt& attempt);

} // namespace quillmarsh
