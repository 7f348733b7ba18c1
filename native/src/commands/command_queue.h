// The page's calls, run on a thread of their own: one at a time, in the order they were queued,
// each answered once it has run. The window's thread only hands a call over, so no command (a
// save waiting for a database that another program holds locked, a backup of a large store)
// holds the window while it runs.
//
// A save that the next queued call replaces whole (the command table says which commands
// replace a record whole, and which argument names it: the same workspace, page, to-do or
// setting, all of it sent again) is not run: the newer one runs, and the older one gets the
// newer one's answer. What is stored in the end is the same, and the queue does not grow with
// every key while the store is slower than the typing. Should the newer one fail for a reason
// of its own (a workspace that no longer exists, an argument out of range), the older ones are
// tried on their own, newest first, until one is stored, so that no valid save is lost to a
// newer one that could not be stored; each gets its own answer, and those before the one
// stored get that one's. A failure that any call would meet alike (the store locked by another
// program) is the answer of them all, without trying each.
#pragma once

#include "commands/command_host.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillmarsh {

class CommandQueue {
public:
    // Runs the calls against `host`, which must outlive the queue.
    explicit CommandQueue(CommandHost& host);
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    // Runs every call queued so far to its end, then stops.
    ~CommandQueue();

    // Queues one call of `name`. `reply` is called exactly once, on the queue's thread, after
    // the call has run; a name that is no command is answered there too, in its turn, with
    // `command_not_found_message(name)`.
    void post(std::string name, CommandArgs args, ReplyChannel reply);

    // Runs every call queued so far to its end and stops the thread; calls queued later run on
    // the caller's thread at once. Called when the program ends, so that what the page sent
    // last is stored before it goes.
    void finish();
    // The same, for at most `limit`: answers whether every call ran. When the time is up, the
    // calls that have not started are answered with `kNotRunMessage` and never run, and so is
    // every call queued later; the one running goes on on the queue's thread, which the caller
    // must not wait for (the program ends instead).
    bool finish(std::chrono::milliseconds limit);

    // How many calls are queued or running (including those answered by a newer one's answer).
    [[nodiscard]] std::size_t unanswered() const;
    // Whether the last answer to a save of some record (one that a call replaces whole) was an
    // error, that is whether a change of the page is known not to be stored.
    [[nodiscard]] bool has_failed_save() const;

    static constexpr const char* kNotRunMessage = "The program ended before the call could run";

private:
    struct Call {
        std::string name;
        CommandArgs args;
        ReplyChannel reply;
        // Which record the call replaces whole, once the queue has looked: the record's type and
        // the text of the argument that names it (empty when it replaces none).
        std::optional<std::string> replaced;
    };

    void run();
    // Whether `call` and `next` replace the same record whole. Looks at their arguments (outside
    // the queue's lock) as far as it needs to tell.
    static bool replace_the_same_record(Call& call, Call& next);
    // Runs `newest`, which replaces every call in `older` (oldest first), and answers them all.
    void run_replacing(std::vector<Call>& older, Call& newest);
    // Answers `call` with `reply`, noting first that a `queued` call is answered and whether the
    // record it replaces whole, if any, is stored.
    void answer(Call& call, CommandReply reply, bool queued);

    CommandHost& m_host;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_worker_done;
    std::deque<Call> m_calls;       // guarded by m_mutex
    std::size_t m_unanswered = 0;   // guarded by m_mutex
    std::set<std::string> m_failed; // guarded by m_mutex: records whose last save failed
    bool m_stopping = false;        // guarded by m_mutex
    bool m_given_up = false;        // guarded by m_mutex: a finish ran out of time
    bool m_worker_ended = false;    // guarded by m_mutex
    std::thread m_worker;
};

} // namespace quillmarsh
