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

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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

    CommandHost& m_host;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Call> m_calls; // guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
    std::thread m_worker;
};

} // namespace quillmarsh
