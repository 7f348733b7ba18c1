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

TEST(InstanceLock, IsExclusiveUntilItsHolderGoesAway) {
    testing::TempDir temp("qm-lock");
    const fs::path folder = temp.path() / "not" / "yet" / "made";

    // flock belongs to the open file description, so a second open in the same process is a
    // second holder just as another process would be.
    auto first = InstanceLockAttempt::acquire(folder);
    ASSERT_EQ(first.outcome, Outcome::acquired) << first.error.message();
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

    held.lock.reset();
    EXPECT_EQ(InstanceLockAttempt::acquire(temp.path()).outcome, Outcome::acquired);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

TEST(InstanceLock, AFolderWhereTheLockFileCannotBeMadeFailsWithTheSystemsError) {
    testing::TempDir temp("qm-lock");
    std::ofstream(temp.path() / "plain-file") << "x";
    fs::create_directories(temp.path() / "dir-as-lock" / "quillmarsh.lock");
    fs::create_directories(temp.path() / "read-only");
    ::chmod((temp.path() / "read-only").c_str(), 0555);

    struct Case {
        fs::path folder;
        int error;
    };
    std::vector<Case> cases = {
        {temp.path() / "dir-as-lock", EISDIR},
        {temp.path() / "plain-file" / "data", ENOTDIR},
    };
    if (::geteuid() != 0) // permissions do not stop root
        cases.push_back({temp.path() / "read-only", EACCES});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto attempt = InstanceLockAttempt::acquire(c.folder);
        EXPECT_EQ(attempt.outcome, Outcome::failed);
        EXPECT_FALSE(attempt.lock.has_value());
        EXPECT_EQ(attempt.error.value(), c.error) << attempt.error.message();
        EXPECT_EQ(unlocked_start_message(attempt),
                  "Cannot lock " + (c.folder / "quillmarsh.lock").string() + ": " +
                      attempt.error.message() + " (os error " + std::to_string(c.error) +
                      "); starting without the guard against a second process on the same data "
                      "folder");
    }
    ::chmod((temp.path() / "read-only").c_str(), 0755);
}

TEST(InstanceLock, TheSecondStartNamesTheFolder) {
    EXPECT_EQ(already_running_message("QuillMarsh", "/home/ann/.local/share/org.quillmarsh.app"),
              "QuillMarsh is already running with the data folder "
              "/home/ann/.local/share/org.quillmarsh.app.");
}

} // namespace
} // namespace quillmarsh
