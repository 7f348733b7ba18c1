// Work handed to the main thread (the thread of the GTK main loop) from other threads.
#pragma once

#include "commands/dispatch.h"

#include <functional>

namespace quillmarsh::shell {

// Runs `task` on the main thread from the main loop, after every task handed over before it.
// Callable from any thread.
void run_on_main_thread(std::function<void()> task);

// A reply channel that may be answered from any thread: the answer, and the channel itself when
// it goes unanswered, reach `reply` on the main thread, in the order the answers were given.
ReplyChannel answered_on_main_thread(ReplyChannel reply);

} // namespace quillmarsh::shell
