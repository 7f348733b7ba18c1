// The statement rules of the note store over the engine's C API: preparing, binding by
// position, stepping and typed column reads, with every failure turned into an `Error`.
#include "database/statement.h"

#include "system/unicode.h"

#include <limits>

namespace quillmarsh {
namespace {

// The storage-class names that the invalid-column-type message uses.
std::string_view storage_class_name(int storage_class) {
    // Any code but the four named ones, SQLITE_BLOB included, reads as "Blob".
    switch (storage_class) {
    case SQLITE_NULL:
        return "Null";
    case SQLITE_INTEGER:
        return "Integer";
    case SQLITE_FLOAT:
        return "Real";
    case SQLITE_TEXT:
        return "Text";
    default:
        return "Blob";
    }
}

// The six ASCII white-space bytes, matched directly so the result does not depend on the locale.
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// A null connection has no message, so engine_failure builds one from the code alone;
// sqlite3_errmsg reports the most recent call on db, so this must run before any other call on it.
Error engine_error(sqlite3* db, int rc) {
    return store_error::engine_failure(rc, db != nullptr ? sqlite3_errmsg(db) : nullptr);
}

// The monostate, from nullptr or an absent optional, falls through to NULL; the return is the
// engine's own code, SQLITE_OK on success.
int BindValue::bind_to(sqlite3_stmt* statement, int position) const {
    if (const auto* text = std::get_if<std::string_view>(&m_value)) {
        // A null data pointer would bind NULL, so the empty text gets a real one. The text
        // outlives the run (see the class comment), so the engine need not copy it.
        const char* data = text->data() != nullptr ? text->data() : "";
        return sqlite3_bind_text64(statement, position, data, text->size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
    }
    if (const auto* value = std::get_if<std::int32_t>(&m_value))
        return sqlite3_bind_int(statement, position, *value);
    if (const auto* value = std::get_if<std::int64_t>(&m_value))
        return sqlite3_bind_int64(statement, position, *value);
    return sqlite3_bind_null(statement, position);
}

ErrorOr<int> Row::storage_class(int index) const {
    // With three columns, index 3 or -1 gives the invalid-column-index error before
    // sqlite3_column_type is asked.
    if (index < 0 || index >= sqlite3_column_count(m_statement))
        return store_error::invalid_column_index(index);
    return sqlite3_column_type(m_statement, index);
}

Error Row::wrong_class(int index, int storage_class) const {
    // sqlite3_column_name can return null, which leaves the name part of the message empty.
    const char* name = sqlite3_column_name(m_statement, index);
    return store_error::invalid_column_type(storage_class_name(storage_class), index,
                                            name != nullptr ? name : "");
}

ErrorOr<std::string> Row::text(int index) const {
    QM_TRY_ASSIGN(const int storage, storage_class(index));
    if (storage != SQLITE_TEXT)
        return wrong_class(index, storage);
    // The text is read before its byte count so that the count is that of the UTF-8 form; the
    // pointer lasts only until the next step, hence the copy into a std::string below.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_statement, index));
    const std::string_view bytes =
        data != nullptr ? std::string_view(data, size) : std::string_view();
    if (auto fault = unicode::utf8_fault(bytes))
        return store_error::text_conversion(index, *fault);
    return std::string(bytes);
}

ErrorOr<std::optional<std::string>> Row::optional_text(int index) const {
    QM_TRY_ASSIGN(const int storage, storage_class(index));
    // NULL is tested here because text() rejects it as a wrong class; every other non-TEXT class
    // still fails there.
    if (storage == SQLITE_NULL)
        return std::optional<std::string>{};
    QM_TRY_ASSIGN(std::string value, text(index));
    return std::optional<std::string>{std::move(value)};
}

ErrorOr<std::int32_t> Row::int32(int index) const {
    QM_TRY_ASSIGN(const std::int64_t value, int64(index));
    // int64 has already checked the class, so only the range is tested: 3000000000, above
    // 2147483647, fails here with its full value.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return store_error::integer_out_of_range(value, index);
    return static_cast<std::int32_t>(value);
}

ErrorOr<std::int64_t> Row::int64(int index) const {
    QM_TRY_ASSIGN(const int storage, storage_class(index));
    if (storage != SQLITE_INTEGER)
        return wrong_class(index, storage);
    return static_cast<std::int64_t>(sqlite3_column_int64(m_statement, index));
}

ErrorOr<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    // Wrapping raw before rc is checked lets the destructor finalize it on every return, the
    // multiple-statements failure included; text holding only white space prepares with a null
    // handle.
    Statement statement(db, raw);
    if (rc != SQLITE_OK)
        return engine_error(db, rc);
    // The engine stops at the end of the first statement; anything but white space after it
    // would be a second statement that would silently never run.
    const auto consumed = static_cast<std::size_t>(tail - sql.data());
    // For "SELECT 1; SELECT 2" the rest " SELECT 2" holds a non-white byte and fails, while
    // "SELECT 1;\n" passes.
    for (char c : sql.substr(consumed)) {
        if (!is_white_space(c))
            return store_error::multiple_statements();
    }
    return statement;
}

ErrorOr<void> Statement::bind(std::initializer_list<BindValue> values) {
    // sqlite3_bind_parameter_count gives the highest index, so kSearchPagesSql, using ?1 twice,
    // takes one value; a mismatch is found before anything is bound.
    const auto needed = m_statement != nullptr
                            ? static_cast<std::size_t>(sqlite3_bind_parameter_count(m_statement))
                            : 0;
    if (values.size() != needed)
        return store_error::wrong_parameter_count(values.size(), needed);
    int position = 1;
    for (const BindValue& value : values) {
        const int rc = value.bind_to(m_statement, position++);
        // The first failing bind ends the loop; values bound before it stay bound.
        if (rc != SQLITE_OK)
            return engine_error(m_db, rc);
    }
    return {};
}

ErrorOr<bool> Statement::step() {
    // A null handle acts as a finished statement: execute succeeds and queries give no rows.
    if (m_statement == nullptr)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return engine_error(m_db, rc);
}

ErrorOr<void> Statement::execute() {
    QM_TRY_ASSIGN(const bool has_row, step());
    // Only one step is taken, and a first step that yields a row, as a SELECT would, fails the
    // write.
    if (has_row)
        return store_error::execute_returned_results();
    return {};
}

ErrorOr<void> execute(sqlite3* db, std::string_view sql, std::initializer_list<BindValue> values) {
    QM_TRY_ASSIGN(Statement statement, Statement::prepare(db, sql));
    QM_TRY(statement.bind(values));
    return statement.execute();
}

} // namespace quillmarsh
