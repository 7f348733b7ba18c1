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

// When the newest of the saves of one record that the queue has merged fails for a reason of
// its own, the older ones are tried on their own, newest first, until one is stored: no valid
// save is lost to a newer one that could not be stored. Each save tried keeps its own answer;
// those before the one stored get its answer.
TEST_F(CommandQueueTest, ASaveMergedIntoANewerOneThatFailsIsStoredOnItsOwn) {
    const auto call_now = [this](const std::string& name, const std::string& args) {
        CommandReply answer;
        EXPECT_TRUE(m_host.call(name, {CommandArgs::Kind::Json, args},
                                [&](CommandReply reply) { answer = std::move(reply); }));
        return answer;
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_temp.path() / "quillmarsh.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TABLE writes (title TEXT);"
                           "CREATE TRIGGER page_written AFTER UPDATE ON pages BEGIN"
                           " INSERT INTO writes VALUES (NEW.title); END;"
                           "CREATE TRIGGER todo_written AFTER UPDATE ON todos BEGIN"
                           " INSERT INTO writes VALUES (NEW.title); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto column = [other](const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(other, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return values;
    };

    struct Save {
        std::string fields; // after the record's id
        std::string answer; // "ok", or the start of the error text
    };
    struct Case {
        std::string name;
        std::string command; // update_page or update_todo, of a record made for the case
        std::vector<Save> saves;
        std::vector<std::string> writes; // the titles written to the record, in order
    };
    const std::string foreign_key = "FOREIGN KEY constraint failed";
    const std::string out_of_range = "Invalid argument `position` of command `update_page`";
    const std::vector<Case> cases = {
        {"a workspace that does not exist",
         "update_page",
         {{R"("title":"kept","position":0)", "ok"},
          {R"("title":"lost","workspaceId":"no-such-workspace","position":0)", foreign_key}},
         {"kept"}},
        {"a position out of range",
         "update_page",
         {{R"("title":"kept","position":0)", "ok"},
          {R"("title":"lost","position":2147483648)", out_of_range}},
         {"kept"}},
        {"two valid, then two that fail: the newer valid one stands for the older",
         "update_page",
         {{R"("title":"first","position":0)", "ok"},
          {R"("title":"second","position":0)", "ok"},
          {R"("title":"third","workspaceId":"gone","position":0)", foreign_key},
          {R"("title":"fourth","position":2147483648)", out_of_range}},
         {"second"}},
        {"a to-do whose newer save is refused",
         "update_todo",
         {{R"("title":"kept","completed":true,"position":0)", "ok"},
          {R"("title":"lost","completed":1,"position":0)",
           "Invalid argument `completed` of command `update_todo`"}},
         {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool page = c.command == "update_page";
        const CommandReply made =
            call_now(page ? "create_page" : "create_todo", R"({"title":"made"})");
        ASSERT_TRUE(made.ok) << made.body;
        const std::string id = nlohmann::json::parse(made.body).at("id");
        ASSERT_EQ(
            sqlite3_exec(other, "DELETE FROM writes; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
        m_answers.clear();
        {
            CommandQueue queue(m_host);
            // The first call waits for the lock, so that the saves are queued together behind it.
            queue.post("get_pages", {}, noting("waiting"));
            for (std::size_t i = 0; i < c.saves.size(); ++i)
                queue.post(c.command,
                           {CommandArgs::Kind::Json,
                            R"({"id":")" + id + R"(",)" + c.saves[i].fields + "}"},
                           noting(std::to_string(i)));
            ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ASSERT_EQ(m_answers.size(), c.saves.size() + 1);
        for (std::size_t i = 0; i < c.saves.size(); ++i) {
            const CommandReply& reply = m_answers[i + 1].reply;
            EXPECT_EQ(m_answers[i + 1].label, std::to_string(i));
            if (c.saves[i].answer == "ok")
                EXPECT_TRUE(reply.ok) << i << ": " << reply.body;
            else
                EXPECT_TRUE(!reply.ok && reply.body.starts_with(c.saves[i].answer))
                    << i << ": " << reply.body;
        }
        EXPECT_EQ(column("SELECT title FROM writes ORDER BY rowid"), c.writes);
        EXPECT_EQ(column("SELECT title FROM " + std::string(page ? "pages" : "todos") +
                         " WHERE id = '" + id + "'"),
                  std::vector<std::string>{c.writes.back()});
    }
    sqlite3_close(other);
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
