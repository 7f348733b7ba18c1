// Shared pieces of the note-store tests: a fresh temporary folder per test, a store opened in
// it, and a raw second connection for shaping the file in ways the store itself never would
// (old schemas, rows of the wrong type, a rival writer's lock).
#pragma once

#include "database/database.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmarsh::testing {

// Unwraps a result in a test, failing with its message.
template <typename T>
T expect_ok(ErrorOr<T> result) {
    EXPECT_TRUE(result.is_ok()) << (result.is_error() ? result.error().message() : "");
    if (result.is_error())
        std::abort();
    return result.release_value();
}

inline void expect_ok(ErrorOr<void> result) {
    EXPECT_TRUE(result.is_ok()) << (result.is_error() ? result.error().message() : "");
}

template <typename T>
std::string error_text(const ErrorOr<T>& result) {
    return result.is_error() ? result.error().message() : "<no error>";
}

class StoreTest : public ::testing::Test {
protected:
    [[nodiscard]] const std::filesystem::path& root() const { return m_temp.path(); }
    [[nodiscard]] std::filesystem::path db_file() const { return root() / "quillmarsh.db"; }

    // Opens the store in the test's folder; the test fails on an error.
    Database open_store() { return expect_ok(Database::open(root())); }

private:
    TempDir m_temp{"quillmarsh-store"};
};

// A plain connection to a file, beside the store's, closed at the end of its scope.
class RawConnection {
public:
    explicit RawConnection(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << file;
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection() { sqlite3_close(m_db); }

    // Runs `sql` (one or more statements); returns the engine's message on failure, "" on success.
    std::string exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
            return "";
        std::string message = error != nullptr ? error : "failed";
        sqlite3_free(error);
        return message;
    }

    // The first column of every row of `sql`, as text ("NULL" for null).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db);
            return values;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(statement);
        return values;
    }

    [[nodiscard]] sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

inline Workspace make_workspace(std::string id, std::int32_t position = 0) {
    return Workspace{std::move(id),
                     "Workspace",
                     std::nullopt,
                     std::nullopt,
                     position,
                     "2026-01-01T00:00:00+00:00",
                     "2026-01-01T00:00:00+00:00"};
}

inline Page make_page(std::string id, std::string title,
                      std::optional<std::string> workspace_id = std::nullopt,
                      std::int32_t position = 0) {
    return Page{std::move(id),
                std::move(title),
                std::nullopt,
                std::move(workspace_id),
                std::nullopt,
                position,
                "2026-01-01T00:00:00+00:00",
                "2026-01-01T00:00:00+00:00"};
}

inline Todo make_todo(std::string id, std::int32_t position = 0) {
    return Todo{std::move(id),
                "Todo",
                false,
                position,
                std::nullopt,
                {},
                "2026-01-01T00:00:00+00:00",
                "2026-01-01T00:00:00+00:00"};
}

} // namespace quillmarsh::testing
