#include "shell/main_thread.h"

#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace quillmarsh::shell {

namespace {

struct MainThreadTasks {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks; // guarded by mutex
    bool scheduled = false;                  // guarded by mutex
};

MainThreadTasks& main_thread_tasks() {
    static MainThreadTasks tasks;
    return tasks;
}

gboolean run_tasks_cb(gpointer) {
    MainThreadTasks& queue = main_thread_tasks();
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(queue.mutex);
        batch.swap(queue.tasks);
        queue.scheduled = false;
    }
    for (auto& task : batch) {
        task();
    }
    return G_SOURCE_REMOVE;
}

// Holds a reply channel that must be used, and let go, on the main thread only: the bridge's
// channels hold WebKit's reply objects.
class MainThreadReply {
public:
    explicit MainThreadReply(ReplyChannel reply) : m_reply(std::move(reply)) {}
    MainThreadReply(const MainThreadReply&) = delete;
    MainThreadReply& operator=(const MainThreadReply&) = delete;
    ~MainThreadReply() {
        if (m_reply) {
            run_on_main_thread([reply = std::move(m_reply)] {});
        }
    }

    void answer(CommandReply answer) {
        if (!m_reply) {
            return;
        }
        run_on_main_thread([reply = std::move(m_reply), answer = std::move(answer)]() mutable {
            reply(std::move(answer));
        });
        m_reply = nullptr;
    }

private:
    ReplyChannel m_reply;
};

} // namespace

void run_on_main_thread(std::function<void()> task) {
    MainThreadTasks& queue = main_thread_tasks();
    const std::lock_guard lock(queue.mutex);
    queue.tasks.push_back(std::move(task));
    if (!queue.scheduled) {
        queue.scheduled = true;
        // The same priority as input and WebKit's own messages: answers are not put off.
        g_idle_add_full(G_PRIORITY_DEFAULT, run_tasks_cb, nullptr, nullptr);
    }
}

ReplyChannel answered_on_main_thread(ReplyChannel reply) {
    auto held = std::make_shared<MainThreadReply>(std::move(reply));
    return [held](CommandReply answer) { held->answer(std::move(answer)); };
}

} // namespace quillmarsh::shell
