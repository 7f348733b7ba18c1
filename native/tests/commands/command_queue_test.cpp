// The command queue: calls run off the caller's thread, one at a time, in the order they were
// queued, and every call queued before the queue finishes is run and answered.
#include "commands/command_queue.h"

#include "database/database.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmarsh {
namespace {

class CommandQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Result<Database> opened = Database::open(m_temp.path());
        ASSERT_TRUE(opened.is_ok()) << opened.error().message();
        m_host.manage_database(opened.release_value());
    }

    // A reply channel that notes its answer under `label`, with the thread it came on.
    ReplyChannel noting(std::string label) {
        return [this, label](CommandReply reply) {
            const std::lock_guard lock(m_mutex);
            m_answers.push_back({label, std::move(reply), std::this_thread::get_id()});
            m_answered.notify_all();
        };
    }

    struct Answer {
        std::string label;
        CommandReply reply;
        std::thread::id thread;
    };

    testing::TempDir m_temp{"qm-queue"};
    CommandHost m_host{AppHandle{[] { return std::optional<std::filesystem::path>(); }}};
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::vector<Answer> m_answers;
};

TEST_F(CommandQueueTest, RunsCallsInTheirOrderOffTheCallersThreadAndAnswersEach) {
    std::string id;
    {
        CommandQueue queue(m_host);
        queue.post("create_page", {CommandArgs::Kind::Json, R"({"title":"Queued"})"},
                   noting("create"));
        {
            std::unique_lock lock(m_mutex);
            m_answered.wait(lock, [&] { return !m_answers.empty(); });
            id = nlohmann::json::parse(m_answers[0].reply.body).at("id");
        }
        // Each save carries the whole title; the last one queued is the one stored, and a read
        // queued after them sees it. A name that is no command is answered in its turn.
        for (int i = 1; i <= 50; ++i) {
            const std::string args = nlohmann::json{
                {"id", id},
                {"title", "Title " + std::to_string(i)},
                {"position", 0}}.dump();
            queue.post("update_page", {CommandArgs::Kind::Json, args},
                       noting("save " + std::to_string(i)));
        }
        queue.post("no_such_command", {}, noting("unknown"));
        queue.post("get_pages", {}, noting("list"));
        // Leaving the scope finishes the queue: every call above runs before it ends.
    }
    ASSERT_EQ(m_answers.size(), 53U);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(m_answers[i].label, "save " + std::to_string(i));
        EXPECT_TRUE(m_answers[i].reply.ok) << m_answers[i].reply.body;
    }
    EXPECT_EQ(m_answers[51].label, "unknown");
    EXPECT_FALSE(m_answers[51].reply.ok);
    EXPECT_EQ(m_answers[51].reply.body, command_not_found_message("no_such_command"));
    EXPECT_EQ(m_answers[52].label, "list");
    EXPECT_EQ(nlohmann::json::parse(m_answers[52].reply.body).at(0).at("title"), "Title 50");
    for (const Answer& answer : m_answers)
        EXPECT_NE(answer.thread, std::this_thread::get_id()) << answer.label;
}

TEST_F(CommandQueueTest, CallsQueuedAfterFinishingRunAtOnceOnTheCallersThread) {
    CommandQueue queue(m_host);
    queue.finish();
    queue.post("get_app_version", {}, noting("version"));
    ASSERT_EQ(m_answers.size(), 1U);
    EXPECT_EQ(m_answers[0].reply.body, "\"1.0.3\"");
    EXPECT_EQ(m_answers[0].thread, std::this_thread::get_id());
}

} // namespace
} // namespace quillmarsh
