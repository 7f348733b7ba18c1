// The command queue's one thread, and the merging of saves that replace one record whole.
#include "commands/command_queue.h"

#include "commands/call_arguments.h"

#include <string_view>
#include <utility>

namespace quillmarsh {

CommandQueue::CommandQueue(CommandHost& host) : m_host(host), m_worker([this] { run(); }) {}

CommandQueue::~CommandQueue() {
    finish();
}

namespace {

// The record type that a call of `name` replaces whole, as the command table says, or empty.
std::string_view replaced_record_type(std::string_view name) {
    const CommandSignature* signature = command_signature(name);
    return signature != nullptr ? signature->replaces : std::string_view();
}

// Runs one call and answers through `reply`.
void run_call(CommandHost& host, std::string_view name, const CommandArgs& args,
              const ReplyChannel& reply) {
    if (!host.call(name, args, reply))
        reply(CommandReply{false, command_not_found_message(name)});
}

// Runs one call and gives its answer, which the dispatcher sends before it returns.
CommandReply answer_of(CommandHost& host, std::string_view name, const CommandArgs& args) {
    CommandReply answer{false, "The command ended without a reply"};
    run_call(host, name, args, [&answer](CommandReply reply) { answer = std::move(reply); });
    return answer;
}

// The record that a call replaces whole, as its type, a space and the text of the argument
// that names it ("Page p1"); empty when the command replaces none, or its arguments name no
// record (no JSON object, or the argument absent, repeated or no text).
std::string record_replaced(std::string_view name, const CommandArgs& args) {
    const CommandSignature* signature = command_signature(name);
    if (signature == nullptr || signature->replaces.empty() || args.kind != CommandArgs::Kind::Json)
        return {};
    std::optional<std::string> named;
    // Should the look itself fail (memory), the call is simply not compared.
    try {
        named = object_text(args.json, signature->replaces_key);
    } catch (...) {
        return {};
    }
    return named ? std::string(signature->replaces) + " " + *named : std::string();
}

} // namespace

void CommandQueue::post(std::string name, CommandArgs args, ReplyChannel reply) {
    std::unique_lock lock(m_mutex);
    if (!m_stopping) {
        ++m_unanswered;
        m_calls.push_back(Call{std::move(name), std::move(args), std::move(reply), {}});
        m_wake.notify_one();
        return;
    }
    const bool given_up = m_given_up;
    lock.unlock();
    Call call{std::move(name), std::move(args), std::move(reply), {}};
    answer(call,
           given_up ? CommandReply{false, kNotRunMessage} : answer_of(m_host, call.name, call.args),
           false);
}

void CommandQueue::answer(Call& call, CommandReply reply, bool queued) {
    if (!call.replaced)
        call.replaced = record_replaced(call.name, call.args);
    {
        const std::lock_guard lock(m_mutex);
        if (queued)
            --m_unanswered;
        if (!call.replaced->empty() && reply.ok)
            m_failed.erase(*call.replaced);
        else if (!call.replaced->empty())
            m_failed.insert(*call.replaced);
    }
    call.reply(std::move(reply));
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
    for (Call& call : dropped)
        answer(call, CommandReply{false, kNotRunMessage}, true);
    if (ended && m_worker.joinable())
        m_worker.join();
    return ended;
}

bool CommandQueue::replace_the_same_record(Call& call, Call& next) {
    for (Call* each : {&call, &next})
        if (!each->replaced)
            each->replaced = record_replaced(each->name, each->args);
    return !call.replaced->empty() && *call.replaced == *next.replaced;
}

void CommandQueue::run() {
    // A call taken from the queue to be compared with the one before it, which did not replace
    // the same record: it runs next.
    std::optional<Call> carried;
    for (;;) {
        Call call;
        if (carried) {
            call = std::move(*carried);
            carried.reset();
        } else {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_calls.empty(); });
            if (m_calls.empty()) {
                m_worker_ended = true; // stopping, with nothing left
                m_worker_done.notify_all();
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        // Every next queued call that replaces the same record whole takes the place of the one
        // before it. The arguments are looked at outside the lock, so that the window's thread
        // never waits for that to post a call.
        std::vector<Call> older;
        for (;;) {
            std::optional<Call> next;
            {
                std::unique_lock lock(m_mutex);
                const std::string_view type = replaced_record_type(call.name);
                if (!type.empty() && !m_calls.empty() &&
                    replaced_record_type(m_calls.front().name) == type) {
                    next.emplace(std::move(m_calls.front()));
                    m_calls.pop_front();
                }
            }
            if (!next)
                break;
            if (!replace_the_same_record(call, *next)) {
                carried = std::move(next);
                break;
            }
            older.push_back(std::move(call));
            call = std::move(*next);
        }
        run_replacing(older, call);
        // What the calls and their replies held goes before the next call runs.
    }
}

void CommandQueue::run_replacing(std::vector<Call>& older, Call& newest) {
    CommandReply newest_answer = answer_of(m_host, newest.name, newest.args);
    std::vector<CommandReply> answers(older.size(), newest_answer);
    if (!newest_answer.ok && !newest_answer.can_pass) {
        // The newest could not be stored for a reason of its own: the older ones are tried on
        // their own, newest first, until one is stored (it then stands for those before it) or
        // meets a failure that would meet them all; each one tried and refused keeps its own
        // answer.
        for (std::size_t i = older.size(); i-- > 0;) {
            CommandReply own = answer_of(m_host, older[i].name, older[i].args);
            if (own.ok || own.can_pass) {
                for (std::size_t j = 0; j <= i; ++j)
                    answers[j] = own;
                break;
            }
            answers[i] = std::move(own);
        }
    }
    for (std::size_t i = 0; i < older.size(); ++i)
        answer(older[i], std::move(answers[i]), true);
    answer(newest, std::move(newest_answer), true);
}

} // namespace quillmarsh
