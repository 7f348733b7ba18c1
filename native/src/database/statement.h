// The statement rules of the note store, in one place: every statement is prepared anew for one
// call, gets its values bound by position after the parameter count is checked, is run either
// as a write (one step, no rows allowed) or as a query (every row read, the first failure ends
// it), and is finalized whatever the outcome. Internal to the note store: this header and
// like.h are the two that see the engine's API (record_statements.h builds on this one), and
// only the store's files and their tests include them.
#pragma once

#include "database/store_error.h"
#include "system/error.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmarsh {

// The engine's failure for the last call on `db`, which returned `rc`.
[[nodiscard]] Error engine_error(sqlite3* db, int rc);

// One value to bind: text, NULL, or a 32-bit or 64-bit integer. An absent optional text binds
// as NULL. Texts are referred to, not copied; they must outlive the statement's run.
class BindValue {
public:
    BindValue(std::nullptr_t) {}
    BindValue(std::string_view text) : m_value(text) {}
    BindValue(const std::string& text) : m_value(std::string_view(text)) {}
    BindValue(const char* text) : m_value(std::string_view(text)) {}
    BindValue(const std::optional<std::string>& text) {
        if (text)
            m_value = std::string_view(*text);
    }
    BindValue(std::int32_t value) : m_value(value) {}
    BindValue(std::int64_t value) : m_value(value) {}

    [[nodiscard]] int bind_to(sqlite3_stmt* statement, int position) const;

private:
    std::variant<std::monostate, std::string_view, std::int32_t, std::int64_t> m_value;
};

// The current row of a running query, read column by column by storage class.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : m_statement(statement) {}

    // TEXT with well-formed UTF-8; any other class is an invalid-column-type error.
    [[nodiscard]] ErrorOr<std::string> text(int index) const;
    // NULL gives none; otherwise as `text`.
    [[nodiscard]] ErrorOr<std::optional<std::string>> optional_text(int index) const;
    // INTEGER within 32 bits; no conversion from other classes.
    [[nodiscard]] ErrorOr<std::int32_t> int32(int index) const;
    // INTEGER; no conversion from other classes.
    [[nodiscard]] ErrorOr<std::int64_t> int64(int index) const;

private:
    // The column's storage class, or the invalid-column-index error.
    [[nodiscard]] ErrorOr<int> storage_class(int index) const;
    [[nodiscard]] Error wrong_class(int index, int storage_class) const;

    sqlite3_stmt* m_statement;
};

// One prepared statement, finalized when it goes out of scope. Move-only.
class Statement {
public:
    // Prepares `sql`, which must hold exactly one statement (white space may follow it).
    [[nodiscard]] static ErrorOr<Statement> prepare(sqlite3* db, std::string_view sql);

    Statement(Statement&& other) noexcept
        : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        if (this != &other) {
            sqlite3_finalize(m_statement);
            m_db = other.m_db;
            m_statement = std::exchange(other.m_statement, nullptr);
        }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_statement); }

    // Binds the values to ?1, ?2, ... in order. Their number must equal the statement's number
    // of parameters (a parameter written twice counts once), or nothing is bound.
    [[nodiscard]] ErrorOr<void> bind(std::initializer_list<BindValue> values);

    // The write-statement rule: one step, which must finish without producing a row.
    [[nodiscard]] ErrorOr<void> execute();

    // The query rule: steps through every row and reads each with `reader`; the first failure
    // ends the query and no partial list is returned.
    template <typename Reader>
    [[nodiscard]] auto query_all(Reader&& reader)
        -> ErrorOr<std::vector<typename std::invoke_result_t<Reader, const Row&>::value_type>> {
        using Record = typename std::invoke_result_t<Reader, const Row&>::value_type;
        std::vector<Record> records;
        while (true) {
            QM_TRY_ASSIGN(bool has_row, step());
            if (!has_row)
                return records;
            QM_TRY_ASSIGN(Record record, reader(Row(m_statement)));
            records.push_back(std::move(record));
        }
    }

    // Reads the first row only with `reader`; none when the query gives no row.
    template <typename Reader>
    [[nodiscard]] auto query_first(Reader&& reader)
        -> ErrorOr<std::optional<typename std::invoke_result_t<Reader, const Row&>::value_type>> {
        using Record = typename std::invoke_result_t<Reader, const Row&>::value_type;
        QM_TRY_ASSIGN(bool has_row, step());
        if (!has_row)
            return std::optional<Record>{};
        QM_TRY_ASSIGN(Record record, reader(Row(m_statement)));
        return std::optional<Record>{std::move(record)};
    }

private:
    Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}

    // Advances to the next row: true for a row, false when the statement has finished.
    [[nodiscard]] ErrorOr<bool> step();

    sqlite3* m_db;
    sqlite3_stmt* m_statement; // null for a text that holds no statement at all
};

// Prepare, bind and run one write statement.
[[nodiscard]] ErrorOr<void> execute(sqlite3* db, std::string_view sql,
                                    std::initializer_list<BindValue> values = {});

// Prepare, bind and read every row of one query.
template <typename Reader>
[[nodiscard]] auto query_all(sqlite3* db, std::string_view sql,
                             std::initializer_list<BindValue> values, Reader&& reader)
    -> decltype(std::declval<Statement&>().query_all(std::forward<Reader>(reader))) {
    QM_TRY_ASSIGN(Statement statement, Statement::prepare(db, sql));
    QM_TRY(statement.bind(values));
    return statement.query_all(std::forward<Reader>(reader));
}

// Prepare, bind and read the first row of one query.
template <typename Reader>
[[nodiscard]] auto query_first(sqlite3* db, std::string_view sql,
                               std::initializer_list<BindValue> values, Reader&& reader)
    -> decltype(std::declval<Statement&>().query_first(std::forward<Reader>(reader))) {
    QM_TRY_ASSIGN(Statement statement, Statement::prepare(db, sql));
    QM_TRY(statement.bind(values));
    return statement.query_first(std::forward<Reader>(reader));
}

} // namespace quillmarsh
