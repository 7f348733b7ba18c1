#include "commands/command_queue.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmarsh {

CommandQueue::CommandQueue(CommandHost& host) : m_host(host), m_worker([this] { run(); }) {}

CommandQueue::~CommandQueue() {
    finish();
}

namespace {

// The record that a call of the page writes whole, as "update_page <id>", or nothing. The page
// writes these arguments with the record's id (or the setting's key) first, so a prefix tells
// it; arguments in any other form are simply not known to write a record whole.
std::optional<std::string> whole_record_written(const std::string& name, const CommandArgs& args) {
    std::string_view prefix;
    if (name == "update_page" || name == "update_todo")
        prefix = R"({"id":")";
    else if (name == "set_setting")
        prefix = R"({"key":")";
    else
        return std::nullopt;
    const std::string_view text = args.json;
    if (args.kind != CommandArgs::Kind::Json || !text.starts_with(prefix))
        return std::nullopt;
    const std::size_t end = text.find_first_of("\\\"", prefix.size());
    if (end == std::string_view::npos || text[end] != '"')
        return std::nullopt;
    return name + " " + std::string(text.substr(prefix.size(), end - prefix.size()));
}

void run_call(CommandHost& host, std::string_view name, const CommandArgs& args,
              const ReplyChannel& reply) {
    if (!host.call(name, args, reply))
        reply(CommandReply{false, command_not_found_message(name)});
}

} // namespace

void CommandQueue::post(std::string name, CommandArgs args, ReplyChannel reply) {
    std::optional<std::string> record = whole_record_written(name, args);
    std::unique_lock lock(m_mutex);
    if (!m_stopping) {
        ++m_unanswered;
        m_calls.push_back(Call{std::move(name), std::move(args),
                               noting_answer(std::move(record), std::move(reply), true)});
        m_wake.notify_one();
        return;
    }
    const bool given_up = m_given_up;
    lock.unlock();
    const ReplyChannel noted = noting_answer(std::move(record), std::move(reply), false);
    if (given_up)
        noted(CommandReply{false, kNotRunMessage});
    else
        run_call(m_host, name, args, noted);
}

ReplyChannel CommandQueue::noting_answer(std::optional<std::string> record, ReplyChannel reply,
                                         bool queued) {
    return
        [this, record = std::move(record), reply = std::move(reply), queued](CommandReply answer) {
            {
                const std::lock_guard lock(m_mutex);
                if (queued)
                    --m_unanswered;
                if (record && answer.ok)
                    m_failed.erase(*record);
                else if (record)
                    m_failed.insert(*record);
            }
            reply(std::move(answer));
        };
}

std::size_t CommandQueue::unanswered() const {
    const std::lock_guard lock(m_mutex);
    return m_unanswered;
}

bool CommandQueue::has_failed_save() const {
    const std::lock_guard lock(m_mutex);
    return !m_failed.empty();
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

bool CommandQueue::finish(std::chrono::milliseconds limit) {
    std::deque<Call> dropped;
    bool ended = false;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
        ended = m_worker_done.wait_for(lock, limit, [this] { return m_worker_ended; });
        if (!ended) {
            m_given_up = true;
            dropped.swap(m_calls);
        }
    }
    for (const Call& call : dropped)
        call.reply(CommandReply{false, kNotRunMessage});
    if (ended && m_worker.joinable())
        m_worker.join();
    return ended;
}

void CommandQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
        if (m_calls.empty()) {
            m_worker_ended = true; // stopping, with nothing left
            m_worker_done.notify_all();
            return;
        }
        Call call = std::move(m_calls.front());
        m_calls.pop_front();
        // A call that the next one queued writes over whole (the same page, to-do or setting,
        // every field sent again) would store nothing that lasts: only the newest runs, and
        // the ones it takes the place of get its answer, in their order. While the store is
        // slower than the typing, this keeps the queue from growing with every key.
        std::vector<ReplyChannel> replaced;
        for (auto written = whole_record_written(call.name, call.args);
             written && !m_calls.empty() &&
             whole_record_written(m_calls.front().name, m_calls.front().args) == written;) {
            replaced.push_back(std::move(call.reply));
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        lock.unlock();
        if (!replaced.empty()) {
            call.reply = [replaced = std::move(replaced),
                          own = std::move(call.reply)](CommandReply answer) {
                for (const ReplyChannel& reply : replaced)
                    reply(answer);
                own(std::move(answer));
            };
        }
        run_call(m_host, call.name, call.args, call.reply);
        call = Call{}; // what the replies held goes before the next call runs
        lock.lock();
    }
}

} // namespace quillmarsh
