// The F1 and new-window handlers' logic, with a recording key sender, a recording address
// opener and a thread starter that only counts (except where the real clearing thread is meant).
#include "app/webview_handlers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmarsh {
namespace {

// Keeps the key_up flag of each F1 the handler sends, in order, so a test can tell whether the
// key-down or the key-up half was sent again.
struct RecordingSender : KeySender {
    std::vector<bool> sent; // key_up of each F1 sent
    void send_f1(bool key_up) override { sent.push_back(key_up); }
};

// Copies each address into its own string, so the recorded text outlives the view the handler
// passed in.
struct RecordingOpener : UriOpener {
    std::vector<std::string> opened;
    void open(std::string_view uri) override { opened.emplace_back(uri); }
};

// F1_RESEND_PENDING is one process-wide atomic shared by every test here, so it is cleared before
// and after each test; otherwise one test's leftover flag would change the next test's outcome.
class F1HandlerTest : public ::testing::Test {
protected:
    void SetUp() override { F1_RESEND_PENDING.store(false); }
    void TearDown() override { F1_RESEND_PENDING.store(false); }

    // An empty optional becomes a null event pointer, which the handler must pass on untouched, as
    // the "no event" case checks.
    KeyDecision press(std::optional<AcceleratorKeyEvent> event) {
        return handle_accelerator_key(event ? &*event : nullptr, sender, counting_starter);
    }

    RecordingSender sender;
    int threads_started = 0;
    // Never runs the function it is given and reports that the thread started, so in these tests
    // the flag is cleared only by a later F1, never by a timer.
    ThreadStarter counting_starter = [this](std::function<void()>) {
        ++threads_started;
        return true;
    };
};

TEST_F(F1HandlerTest, EachEventKindAgainstEachFlagState) {
    using K = KeyEventKind;
    struct Case {
        const char* name;
        std::optional<AcceleratorKeyEvent> event;
        bool flag_before;
        KeyDecision decision;
        // Empty means nothing was sent, and then no clearing thread may have been started either.
        std::optional<bool> sent_key_up; // nothing: no key sent
        bool flag_after;
    };
    // The rows show three cases. A key other than F1 passes on and leaves the flag as it found it.
    // An F1 with the flag clear is consumed, the same half (down or up) is sent again, the flag is
    // set and one thread starts. An F1 with the flag set is the returning copy: it is consumed,
    // nothing is sent and the flag is cleared. The system-key kinds (Alt held) act like the plain
    // ones.
    const Case cases[] = {
        {"no event", std::nullopt, false, KeyDecision::PassOn, std::nullopt, false},
        {"other key down (F5, Escape, Ctrl+letter)", AcceleratorKeyEvent{false, K::KeyDown}, false,
         KeyDecision::PassOn, std::nullopt, false},
        {"other key leaves a set flag alone", AcceleratorKeyEvent{false, K::KeyUp}, true,
         KeyDecision::PassOn, std::nullopt, true},
        {"F1 down", AcceleratorKeyEvent{true, K::KeyDown}, false, KeyDecision::Consumed, false,
         true},
        {"F1 up", AcceleratorKeyEvent{true, K::KeyUp}, false, KeyDecision::Consumed, true, true},
        {"Alt+F1 down", AcceleratorKeyEvent{true, K::SystemKeyDown}, false, KeyDecision::Consumed,
         false, true},
        {"Alt+F1 up", AcceleratorKeyEvent{true, K::SystemKeyUp}, false, KeyDecision::Consumed, true,
         true},
        {"resent F1 down", AcceleratorKeyEvent{true, K::KeyDown}, true, KeyDecision::Consumed,
         std::nullopt, false},
        {"resent F1 up", AcceleratorKeyEvent{true, K::KeyUp}, true, KeyDecision::Consumed,
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets the flag and empties the records itself, so the rows do not depend on
        // their order.
        F1_RESEND_PENDING.store(c.flag_before);
        sender.sent.clear();
        threads_started = 0;
        EXPECT_EQ(press(c.event), c.decision);
        EXPECT_EQ(F1_RESEND_PENDING.load(), c.flag_after);
        if (c.sent_key_up) {
            ASSERT_EQ(sender.sent.size(), 1u);
            EXPECT_EQ(sender.sent[0], *c.sent_key_up);
            EXPECT_EQ(threads_started, 1);
        } else {
            EXPECT_TRUE(sender.sent.empty());
            EXPECT_EQ(threads_started, 0);
        }
    }
}

// Traced: the first press finds the flag clear, sends and sets it. The second finds it set, clears
// it and sends nothing. The third finds it clear again, sends and sets it. That makes two sends,
// two threads started, and the flag left set.
TEST_F(F1HandlerTest, APressAndItsResentCopyMakeOneRoundTrip) {
    const AcceleratorKeyEvent down{true, KeyEventKind::KeyDown};
    EXPECT_EQ(press(down), KeyDecision::Consumed); // the user's key
    EXPECT_EQ(press(down), KeyDecision::Consumed); // the copy, while the flag is still set
    EXPECT_EQ(press(down), KeyDecision::Consumed); // the next press starts over
    EXPECT_EQ(sender.sent, (std::vector<bool>{false, false}));
    EXPECT_EQ(threads_started, 2);
    EXPECT_TRUE(F1_RESEND_PENDING.load());
}

TEST_F(F1HandlerTest, WithoutAClearingThreadTheNextF1ClearsTheFlag) {
    // A starter returning false means no thread will ever clear the flag. The flag then stays set
    // until the next F1, which is taken as the copy: it clears the flag and nothing more is sent.
    const ThreadStarter failing = [](std::function<void()>) { return false; };
    const AcceleratorKeyEvent down{true, KeyEventKind::KeyDown};
    EXPECT_EQ(handle_accelerator_key(&down, sender, failing), KeyDecision::Consumed);
    EXPECT_TRUE(F1_RESEND_PENDING.load());
    EXPECT_EQ(handle_accelerator_key(&down, sender, failing), KeyDecision::Consumed);
    EXPECT_FALSE(F1_RESEND_PENDING.load());
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(F1HandlerTest, TheRealClearingThreadClearsTheFlagAfter200Milliseconds) {
    // The copy never comes back (the focus moved away): the flag is clear again by itself.
    const AcceleratorKeyEvent down{true, KeyEventKind::KeyDown};
    const auto start = std::chrono::steady_clock::now();
    // This overload has no starter argument and starts the real clearing thread. The loop polls
    // every 5 ms and gives up after 5 s, so a flag that never clears fails the test instead of
    // hanging it.
    EXPECT_EQ(handle_accelerator_key(&down, sender), KeyDecision::Consumed);
    EXPECT_TRUE(F1_RESEND_PENDING.load());
    while (F1_RESEND_PENDING.load() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(F1_RESEND_PENDING.load());
    // The lower bound is 195 ms, 5 ms under the 200 in the test's name.
    EXPECT_GE(waited, std::chrono::milliseconds(195));
}

TEST(NewWindowHandlerTest, WritesEveryAddressAndOpensOnlyWebAddresses) {
    struct Case {
        const char* uri;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://example.com", true},
        {"HTTP://example.com", false},
        {"Https://example.com", false},
        {"http:/", false}, // the first six characters of "http://" only
        {"about:blank", false},
        {"mailto:someone@example.com", false},
        {"/relative/path", false},
        {"quillmarsh://localhost/index.html", false},
        {"https://b\xc3\xbc"
         "cher.example/\xe2\x9c\x93",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        std::ostringstream out;
        RecordingOpener opener;
        // True for every non-null address, whether it was opened or only written.
        EXPECT_TRUE(handle_new_window_request(c.uri, out, opener));
        EXPECT_EQ(out.str(), std::string("NewWindowRequested: ") + c.uri + "\n");
        EXPECT_EQ(opener.opened,
                  c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{});
    }
}

TEST(NewWindowHandlerTest, ARequestWithoutAddressIsLeftAlone) {
    std::ostringstream out;
    RecordingOpener opener;
    // A null address returns false and neither writes nor opens anything.
    EXPECT_FALSE(handle_new_window_request(nullptr, out, opener));
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(opener.opened.empty());
}

TEST(NewWindowHandlerTest, AClosedOutputStreamDoesNotStopTheHandler) {
    std::ostringstream out;
    // With badbit set, each write to the stream is dropped without throwing; the handler must
    // still open the address and return true.
    out.setstate(std::ios::badbit);
    RecordingOpener opener;
    EXPECT_TRUE(handle_new_window_request("https://example.com", out, opener));
    EXPECT_EQ(opener.opened.size(), 1u);
}

} // namespace
} // namespace quillmarsh
