// The command queue as the window sees it when it closes: what it still holds, whether a save
// is known to have failed, and finishing within a bound while the store is held elsewhere.
#include "commands/command_queue.h"

#include "database/database.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace quillmarsh {
namespace {

using namespace std::chrono_literals;

class CommandQueueFinishTest : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorOr<Database> opened = Database::open(m_temp.path());
        ASSERT_TRUE(opened.is_ok()) << opened.error().message();
        m_host.manage_database(opened.release_value());
        ASSERT_EQ(sqlite3_open((m_temp.path() / "quillmarsh.db").c_str(), &m_other), SQLITE_OK);
        // Two pages, and a store that refuses the title "refused" as a full disk would.
        ASSERT_EQ(sql("INSERT INTO pages (id, title, position, created_at, updated_at) VALUES"
                      " ('p1', 'One', 0, 'x', 'x'), ('p2', 'Two', 1, 'x', 'x');"
                      "CREATE TRIGGER refuse BEFORE UPDATE ON pages WHEN NEW.title = 'refused'"
                      " BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END;"),
                  SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(m_other); }

    int sql(const char* statements) {
        return sqlite3_exec(m_other, statements, nullptr, nullptr, nullptr);
    }

    static CommandArgs save(const std::string& id, const std::string& title) {
        return {CommandArgs::Kind::Json,
                nlohmann::json{{"id", id}, {"title", title}, {"position", 0}}.dump()};
    }

    ReplyChannel noting(std::string label) {
        return [this, label](CommandReply reply) {
            const std::lock_guard lock(m_mutex);
            ++m_times[label];
            m_answers[label] = std::move(reply);
            m_answered.notify_all();
        };
    }

    CommandReply answer_of(const std::string& label) {
        std::unique_lock lock(m_mutex);
        m_answered.wait(lock, [&] { return m_answers.count(label) > 0; });
        return m_answers.at(label);
    }

    std::string title_of(const std::string& id) {
        std::string title;
        sqlite3_stmt* statement = nullptr;
        const std::string query = "SELECT title FROM pages WHERE id = '" + id + "'";
        EXPECT_EQ(sqlite3_prepare_v2(m_other, query.c_str(), -1, &statement, nullptr), SQLITE_OK);
        if (sqlite3_step(statement) == SQLITE_ROW)
            title = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return title;
    }

    testing::TempDir m_temp{"qm-queue-finish"};
    CommandHost m_host{AppHandle{[] { return std::optional<std::filesystem::path>(); }}};
    sqlite3* m_other = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<std::string, CommandReply> m_answers;
    std::map<std::string, int> m_times;
};

TEST_F(CommandQueueFinishTest, KnowsWhatItHoldsAndWhetherTheLastSaveOfARecordFailed) {
    CommandQueue queue(m_host);
    ASSERT_EQ(sql("BEGIN EXCLUSIVE"), SQLITE_OK);
    queue.post("update_page", save("p1", "refused"), noting("refused"));
    queue.post("get_pages", {}, noting("list"));
    EXPECT_EQ(queue.unanswered(), 2U); // held behind the other connection's lock
    ASSERT_EQ(sql("COMMIT"), SQLITE_OK);
    EXPECT_FALSE(answer_of("refused").ok);
    answer_of("list");
    EXPECT_EQ(queue.unanswered(), 0U);
    EXPECT_TRUE(queue.has_failed_save());

    // A save of another record that passes leaves the failure known; the next save of the same
    // record that passes ends it.
    queue.post("update_page", save("p2", "Two kept"), noting("other"));
    EXPECT_TRUE(answer_of("other").ok);
    EXPECT_TRUE(queue.has_failed_save());
    queue.post("update_page", save("p1", "One kept"), noting("kept"));
    EXPECT_TRUE(answer_of("kept").ok);
    EXPECT_FALSE(queue.has_failed_save());
}

TEST_F(CommandQueueFinishTest, FinishingWithinABoundGivesUpWhatWaitsBehindAHeldCall) {
    {
        // Nothing held: every call runs within the bound.
        CommandQueue queue(m_host);
        queue.post("update_page", save("p2", "Two stored"), noting("quick"));
        EXPECT_TRUE(queue.finish(60s));
        EXPECT_TRUE(m_answers.at("quick").ok);
    }
    {
        CommandQueue queue(m_host);
        ASSERT_EQ(sql("BEGIN EXCLUSIVE"), SQLITE_OK);
        // The first save waits for the lock (up to the store's busy timeout); a call of
        // another kind keeps the next save from being merged into it.
        queue.post("update_page", save("p1", "One held"), noting("held"));
        queue.post("get_app_version", {}, noting("version"));
        queue.post("update_page", save("p2", "Two behind"), noting("behind"));
        EXPECT_FALSE(queue.finish(50ms));
        // What had not started is answered at once, with the lock still held, and never runs;
        // nor does a call queued from now on.
        EXPECT_EQ(answer_of("behind").body, CommandQueue::kNotRunMessage);
        EXPECT_EQ(answer_of("version").body, CommandQueue::kNotRunMessage);
        queue.post("get_app_version", {}, noting("late"));
        EXPECT_EQ(answer_of("late").body, CommandQueue::kNotRunMessage);
        ASSERT_EQ(sql("COMMIT"), SQLITE_OK);
        // Leaving the scope waits for the call that had started, if one had.
    }
    EXPECT_EQ(title_of("p2"), "Two stored");
    for (const auto& [label, times] : m_times)
        EXPECT_EQ(times, 1) << label;
    EXPECT_EQ(m_times.count("held"), 1U);
}

} // namespace
} // namespace quillmarsh
