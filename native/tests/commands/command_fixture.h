// A real note store in a fresh temporary folder, used as the application data directory, with
// a helper that runs one command through the dispatcher and checks it answered exactly once.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "database/database.h"
#include "temp_dir.h"

namespace quillmarsh::testing {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_data_dir = m_temp.path() / "data";
        ErrorOr<Database> opened = Database::open(m_data_dir);
        ASSERT_TRUE(opened.is_ok()) << opened.error().message();
        m_database.emplace(opened.release_value());
        m_context.db = &*m_database;
        std::filesystem::path dir = m_data_dir;
        m_context.app.app_data_dir = [dir]() -> std::optional<std::filesystem::path> {
            return dir;
        };
    }

    // Runs `name` with `args`; fails the test unless the command was known and answered once.
    CommandReply call(std::string_view name, std::string_view args = "{}",
                      CommandArgs::Kind kind = CommandArgs::Kind::Json) {
        int replies = 0;
        CommandReply answer;
        CommandArgs call_args{kind, std::string(args)};
        bool known = dispatch_command(name, call_args, m_context, [&](CommandReply reply) {
            ++replies;
            answer = std::move(reply);
        });
        EXPECT_TRUE(known) << name;
        EXPECT_EQ(replies, 1) << name;
        return answer;
    }

    // Runs a command that must succeed and gives its result as parsed JSON.
    nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
        CommandReply reply = call(name, args);
        EXPECT_TRUE(reply.ok) << name << " " << args << ": " << reply.body;
        if (!reply.ok)
            return nullptr;
        return nlohmann::json::parse(reply.body);
    }

    // Runs a command that must fail and gives its error text.
    std::string error(std::string_view name, std::string_view args = "{}") {
        CommandReply reply = call(name, args);
        EXPECT_FALSE(reply.ok) << name << " " << args << ": " << reply.body;
        return reply.body;
    }

    Database& db() { return *m_database; }
    const std::filesystem::path& data_dir() const { return m_data_dir; }
    std::filesystem::path attachments_dir() const { return m_data_dir / "attachments"; }

    TempDir m_temp{"qm-commands"};
    std::filesystem::path m_data_dir;
    std::optional<Database> m_database;
    CommandContext m_context;
};

} // namespace quillmarsh::testing
