// The data folder's lock on real files: who holds it, when it is dropped, and the folders it
// cannot be taken in.
#include "app/instance_lock.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillmarsh {
namespace {

namespace fs = std::filesystem;
using Outcome = InstanceLockAttempt::Outcome;

// Why an attempt failed, for the trace of an assertion about it.
std::string why(const InstanceLockAttempt& attempt) {
    return attempt.error ? attempt.error->message() : std::string();
}

TEST(InstanceLock, IsExclusiveUntilItsHolderGoesAway) {
    testing::TempDir temp("qm-lock");
    const fs::path folder = temp.path() / "not" / "yet" / "made";

    // flock belongs to the open file description, so a second open in the same process is a
    // second holder just as another process would be.
    auto first = InstanceLockAttempt::acquire(folder);
    ASSERT_EQ(first.outcome, Outcome::acquired) << why(first);
    ASSERT_TRUE(first.lock.has_value());
    EXPECT_TRUE(fs::is_regular_file(folder / "quillmarsh.lock"));
    EXPECT_EQ(first.lock_file, folder / "quillmarsh.lock");

    auto second = InstanceLockAttempt::acquire(folder);
    EXPECT_EQ(second.outcome, Outcome::held);
    EXPECT_FALSE(second.lock.has_value());

    // A moved lock is still the one lock.
    std::optional<InstanceLock> moved(std::move(*first.lock));
    first.lock.reset();
    EXPECT_EQ(InstanceLockAttempt::acquire(folder).outcome, Outcome::held);

    moved.reset();
    auto third = InstanceLockAttempt::acquire(folder);
    EXPECT_EQ(third.outcome, Outcome::acquired);
    EXPECT_TRUE(
        fs::is_regular_file(folder / "quillmarsh.lock")); // the file stays; it means nothing
}

TEST(InstanceLock, AProcessKilledWithSigkillLeavesTheFolderFreeAtOnce) {
    testing::TempDir temp("qm-lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        auto held = InstanceLockAttempt::acquire(temp.path());
        const char answer = held.outcome == Outcome::acquired ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(InstanceLockAttempt::acquire(temp.path()).outcome, Outcome::held);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(InstanceLockAttempt::acquire(temp.path()).outcome, Outcome::acquired);
}

TEST(InstanceLock, ProgramsStartedByTheHolderDoNotInheritIt) {
    testing::TempDir temp("qm-lock");
    auto held = InstanceLockAttempt::acquire(temp.path());
    ASSERT_EQ(held.outcome, Outcome::acquired);

    pid_t sleeper = 0;
    char program[] = "sleep";
    char seconds[] = "600";
    char* argv[] = {program, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&sleeper, program, nullptr, nullptr, argv, environ), 0);
    // posix_spawn returns as the new program replaces the child's memory, a moment before the
    // child's close-on-exec descriptors are closed; the program's name is set after that.
    const fs::path comm = "/proc/" + std::to_string(sleeper) + "/comm";
    for (std::string name; name != "sleep";) {
        std::ifstream(comm) >> name;
        std::this_thread::yield();
    }

    held.lock.reset();
    auto again = InstanceLockAttempt::acquire(temp.path());
    EXPECT_EQ(again.outcome, Outcome::acquired) << again.held_file;
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(InstanceLock, ADatabaseThatCannotBeLockedFailsWithTheSystemsError) {
    testing::TempDir temp("qm-lock");
    std::ofstream(temp.path() / "plain-file") << "x";
    fs::create_directories(temp.path() / "dir-as-db" / "quillmarsh.db");
    fs::create_directories(temp.path() / "read-only");
    ::chmod((temp.path() / "read-only").c_str(), 0555);

    struct Case {
        fs::path folder;
        int error;
    };
    std::vector<Case> cases = {
        {temp.path() / "dir-as-db", EISDIR},
        {temp.path() / "plain-file" / "data", ENOTDIR},
    };
    if (::geteuid() != 0) // permissions do not stop root
        cases.push_back({temp.path() / "read-only", EACCES});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto attempt = InstanceLockAttempt::acquire(c.folder);
        EXPECT_EQ(attempt.outcome, Outcome::failed);
        ASSERT_TRUE(attempt.error.has_value());
        EXPECT_TRUE(attempt.error->is_errno(c.error)) << why(attempt);
        // The system's own words reach the warning whole.
        EXPECT_EQ(unlocked_start_message(attempt),
                  "Cannot lock " + (c.folder / "quillmarsh.db").string() + ": " +
                      std::error_code(c.error, std::system_category()).message() + " (os error " +
                      std::to_string(c.error) +
                      "); starting without the guard against a second process on the same "
                      "database");
    }
    // The folder's lock, which could be taken, is kept for the hand-over.
    auto no_database = InstanceLockAttempt::acquire(temp.path() / "dir-as-db");
    ASSERT_TRUE(no_database.lock.has_value());
    EXPECT_EQ(InstanceLockAttempt::acquire(temp.path() / "dir-as-db").held_file,
              temp.path() / "dir-as-db" / "quillmarsh.lock");
    ::chmod((temp.path() / "read-only").c_str(), 0755);
}

// The database's own lock holds whatever path leads to the file and whatever becomes of the
// folder's lock file meanwhile.
TEST(InstanceLock, GuardsTheDatabaseFileItself) {
    testing::TempDir temp("qm-lock");
    const fs::path first = temp.path() / "first";
    auto holder = InstanceLockAttempt::acquire(first);
    ASSERT_EQ(holder.outcome, Outcome::acquired) << why(holder);
    EXPECT_TRUE(fs::is_regular_file(first / "quillmarsh.db")); // the store opens it as new
    const fs::path database = first / "quillmarsh.db";

    const fs::path symlinked = temp.path() / "symlinked";
    fs::create_directories(symlinked);
    fs::create_symlink(database, symlinked / "quillmarsh.db");
    const fs::path hard_linked = temp.path() / "hard-linked";
    fs::create_directories(hard_linked);
    fs::create_hard_link(database, hard_linked / "quillmarsh.db");
    for (const fs::path& other : {symlinked, hard_linked}) {
        SCOPED_TRACE(other);
        auto later = InstanceLockAttempt::acquire(other);
        EXPECT_EQ(later.outcome, Outcome::held);
        EXPECT_EQ(later.held_file, other / "quillmarsh.db");
        EXPECT_FALSE(later.lock.has_value());
    }

    // The lock file deleted while the holder runs, then a folder in its place.
    fs::remove(first / "quillmarsh.lock");
    auto after_delete = InstanceLockAttempt::acquire(first);
    EXPECT_EQ(after_delete.outcome, Outcome::held);
    EXPECT_EQ(after_delete.held_file, database);
    after_delete = {};
    fs::remove(first / "quillmarsh.lock");
    fs::create_directory(first / "quillmarsh.lock");
    auto after_folder = InstanceLockAttempt::acquire(first);
    EXPECT_EQ(after_folder.outcome, Outcome::held);
    EXPECT_EQ(after_folder.held_file, database);

    // Once the holder is gone, the database alone guards a folder whose lock file is a folder.
    holder.lock.reset();
    auto alone = InstanceLockAttempt::acquire(first);
    EXPECT_EQ(alone.outcome, Outcome::acquired) << why(alone);
    EXPECT_EQ(InstanceLockAttempt::acquire(first).outcome, Outcome::held);
}

TEST(InstanceLock, FilesThisUserMayNotWriteAreLockedForReading) {
    testing::TempDir temp("qm-lock");
    const fs::path folder = temp.path() / "data";
    // A start under another user left both files; here they are root's (or read-only).
    InstanceLockAttempt::acquire(folder).lock.reset();
    ::chmod(temp.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    for (const char* name : {"quillmarsh.lock", "quillmarsh.db"})
        ASSERT_EQ(::chmod((folder / name).c_str(), 0444), 0);

    // Root writes every file whatever its bits, so the starts run as "nobody" in a child. Its
    // exit status tells the two outcomes: the first start's, then the second's while the first
    // holds.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(99);
        auto first = InstanceLockAttempt::acquire(folder);
        auto second = InstanceLockAttempt::acquire(folder);
        ::_exit(static_cast<int>(first.outcome) * 10 + static_cast<int>(second.outcome));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 99) << "cannot become nobody";
    EXPECT_EQ(WEXITSTATUS(status) / 10, static_cast<int>(Outcome::acquired));
    EXPECT_EQ(WEXITSTATUS(status) % 10, static_cast<int>(Outcome::held));
}

TEST(InstanceLock, TheDatabaseHeldThroughALinkIsNamed) {
    EXPECT_EQ(database_in_use_message("QuillMarsh", "/home/ann/notes/quillmarsh.db"),
              "QuillMarsh is already running with the database /home/ann/notes/quillmarsh.db.");
}

TEST(InstanceLock, TheSecondStartNamesTheFolder) {
    EXPECT_EQ(already_running_message("QuillMarsh", "/home/ann/.local/share/org.quillmarsh.app"),
              "QuillMarsh is already running with the data folder "
              "/home/ann/.local/share/org.quillmarsh.app.");
}

} // namespace
} // namespace quillmarsh
