// The command queue: calls run off the caller's thread, one at a time, in the order they were
// queued, and every call queued before the queue finishes is run and answered.
#include "commands/command_queue.h"

#include "database/database.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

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
        ErrorOr<Database> opened = Database::open(m_temp.path());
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

// Saves that a later queued save of the same record writes over are answered with its answer
// and never run, while the store is held by another program; saves of other records, and any
// other call between two saves, keep theirs.
TEST_F(CommandQueueTest, ASaveThatTheNextQueuedSaveWritesOverIsAnsweredWithItsAnswer) {
    std::string first;
    std::string second;
    {
        CommandQueue queue(m_host);
        queue.post("create_page", {CommandArgs::Kind::Json, R"({"title":"One"})"},
                   noting("create"));
        queue.post("create_page", {CommandArgs::Kind::Json, R"({"title":"Two"})"},
                   noting("create"));
        std::unique_lock lock(m_mutex);
        m_answered.wait(lock, [&] { return m_answers.size() == 2; });
        first = nlohmann::json::parse(m_answers[0].reply.body).at("id");
        second = nlohmann::json::parse(m_answers[1].reply.body).at("id");
        m_answers.clear();
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_temp.path() / "quillmarsh.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TABLE writes (title TEXT);"
                           "CREATE TRIGGER counted AFTER UPDATE ON pages BEGIN"
                           " INSERT INTO writes VALUES (NEW.title); END;"
                           "BEGIN EXCLUSIVE",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto save = [](const std::string& id, const std::string& title) {
        // The page writes the id first, as these are written.
        return CommandArgs{CommandArgs::Kind::Json,
                           R"({"id":")" + id + R"(","title":")" + title + R"(","position":0})"};
    };
    {
        CommandQueue queue(m_host);
        // The first save waits for the lock; the others queue behind it meanwhile.
        queue.post("update_page", save(first, "a"), noting("a"));
        for (const std::string title : {"ab", "abc", "abcd"})
            queue.post("update_page", save(first, title), noting(title));
        queue.post("get_app_version", {}, noting("version"));
        queue.post("update_page", save(first, "abcde"), noting("abcde"));
        queue.post("update_page", save(second, "other"), noting("other"));
        queue.post("update_page", save(first, "abcdef"), noting("abcdef"));
        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::vector<std::string> labels;
    for (const Answer& answer : m_answers) {
        labels.push_back(answer.label);
        EXPECT_TRUE(answer.reply.ok) << answer.label << ": " << answer.reply.body;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "ab", "abc", "abcd", "version", "abcde",
                                                "other", "abcdef"}));
    // The first save may have started before the rest were queued (and run on its own), or
    // been written over with them; nothing after it runs on its own.
    std::vector<std::string> writes;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT title FROM writes ORDER BY rowid", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW)
        writes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(other);
    if (writes.size() == 5 && (writes.front() == "a" || writes.front() == "ab"))
        writes.erase(writes.begin());
    EXPECT_EQ(writes, (std::vector<std::string>{"abcd", "abcde", "other", "abcdef"}));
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
