// The window mark on real files: a start that finds its folder held tells a holder that shows its
// window from one that is only finishing, and waits for the latter to end.
#include "app/window_mark.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace quillmarsh {
namespace {

using namespace std::chrono_literals;
using Outcome = InstanceLockAttempt::Outcome;

TEST(WindowMark, TellsAHolderThatShowsItsWindowFromOneThatIsFinishing) {
    testing::TempDir temp("qm-mark");
    EXPECT_FALSE(window_shown(temp.path())); // never marked

    auto holder = InstanceLockAttempt::acquire(temp.path());
    ASSERT_EQ(holder.outcome, Outcome::acquired);
    std::optional<WindowMark> mark = WindowMark::take(temp.path());
    ASSERT_TRUE(mark.has_value());
    EXPECT_TRUE(window_shown(temp.path()));
    auto later = InstanceLockAttempt::acquire(temp.path());
    EXPECT_EQ(later.outcome, Outcome::held);
    EXPECT_FALSE(holder_is_finishing(later, temp.path()));
    // Testing the mark leaves it as it was, however often it is tested.
    EXPECT_TRUE(window_shown(temp.path()));

    // The window goes; the folder stays held until the holder ends.
    mark.reset();
    EXPECT_FALSE(window_shown(temp.path()));
    EXPECT_TRUE(holder_is_finishing(InstanceLockAttempt::acquire(temp.path()), temp.path()));

    // A free folder, or one held through another folder's link to its database, is no finishing
    // holder of this folder.
    holder.lock.reset();
    auto free = InstanceLockAttempt::acquire(temp.path());
    EXPECT_EQ(free.outcome, Outcome::acquired);
    EXPECT_FALSE(holder_is_finishing(free, temp.path()));
    InstanceLockAttempt linked;
    linked.outcome = Outcome::held;
    linked.lock_file = temp.path() / "quillmarsh.lock";
    linked.held_file = temp.path() / "quillmarsh.db";
    EXPECT_FALSE(holder_is_finishing(linked, temp.path()));
}

TEST(WindowMark, AWaitingStartTakesTheFolderOnceTheFinishingHolderEnds) {
    testing::TempDir temp("qm-mark");
    auto holder = InstanceLockAttempt::acquire(temp.path());
    ASSERT_EQ(holder.outcome, Outcome::acquired);

    auto waiting = std::async(std::launch::async,
                              [&] { return wait_for_finishing_holder(temp.path(), 600s); });
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
    holder.lock.reset(); // the holder ends
    auto attempt = waiting.get();
    EXPECT_EQ(attempt.outcome, Outcome::acquired);
    EXPECT_TRUE(attempt.lock.has_value());
}

TEST(WindowMark, AWaitEndsHeldWhenAWindowShowsOrTheLimitPasses) {
    testing::TempDir temp("qm-mark");
    auto holder = InstanceLockAttempt::acquire(temp.path());
    ASSERT_EQ(holder.outcome, Outcome::acquired);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for_finishing_holder(temp.path(), 50ms).outcome, Outcome::held);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);

    // A holder that was only starting shows its window: the wait hands over at once.
    auto waiting = std::async(std::launch::async,
                              [&] { return wait_for_finishing_holder(temp.path(), 600s); });
    std::optional<WindowMark> mark = WindowMark::take(temp.path());
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(waiting.get().outcome, Outcome::held);
}

} // namespace
} // namespace quillmarsh
