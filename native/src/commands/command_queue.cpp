#include "commands/command_queue.h"

#include <utility>

namespace quillmarsh {

CommandQueue::CommandQueue(CommandHost& host) : m_host(host), m_worker([this] { run(); }) {}

CommandQueue::~CommandQueue() {
    finish();
}

namespace {

void run_call(CommandHost& host, std::string_view name, const CommandArgs& args,
              const ReplyChannel& reply) {
    if (!host.call(name, args, reply))
        reply(CommandReply{false, command_not_found_message(name)});
}

} // namespace

void CommandQueue::post(std::string name, CommandArgs args, ReplyChannel reply) {
    {
        std::unique_lock lock(m_mutex);
        if (!m_stopping) {
            m_calls.push_back(Call{std::move(name), std::move(args), std::move(reply)});
            m_wake.notify_one();
            return;
        }
    }
    run_call(m_host, name, args, reply);
}

void CommandQueue::finish() {
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
    }
    if (m_worker.joinable())
        m_worker.join();
}

void CommandQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
        if (m_calls.empty())
            return; // stopping, with nothing left
        Call call = std::move(m_calls.front());
        m_calls.pop_front();
        lock.unlock();
        run_call(m_host, call.name, call.args, call.reply);
        call = Call{}; // what the reply held goes before the next call runs
        lock.lock();
    }
}

} // namespace quillmarsh
