/*
 * Wraps each C-API call in a check: the return code is compared with the one the step needs, and
 * any other code becomes an engine `Error` carrying the extended code, the step's name and the
 * engine's message. Handles go into `RawDb` and `RawStatement` as soon as they exist, so every
 * return path closes them.
 */
#include "raw_engine.h"

#include <string>

namespace quillmarsh::bench {

Error raw_failure(sqlite3* db, std::string_view step) {
    return Error::engine(sqlite3_extended_errcode(db),
                         std::string(step) + ": " + sqlite3_errmsg(db));
}

ErrorOr<void> check(sqlite3* db, int rc, int wanted, std::string_view step) {
    if (rc != wanted)
        return raw_failure(db, step);
    return {};
}

ErrorOr<RawDb> open_raw(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The engine can hand back a handle even when the open fails, so it is owned before the check
    // and closed on that error path.
    RawDb owned(db);
    if (rc != SQLITE_OK)
        return Error::engine(rc, "open " + file.string() + ": " +
                                     (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
    return owned;
}

ErrorOr<RawStatement> prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    RawStatement owned(statement);
    QM_TRY(check(db, rc, SQLITE_OK, "prepare"));
    // The engine answers an empty or comment-only text with success and no statement, which would
    // otherwise reach `sqlite3_step` as null.
    if (statement == nullptr)
        return Error::refusal("prepare: the statement's text holds no statement");
    return owned;
}

ErrorOr<void> execute(sqlite3* db, std::string_view sql) {
    QM_TRY_ASSIGN(RawStatement statement, prepare(db, sql));
    // The statement's own text serves as the step's name in the failure message.
    return check(db, sqlite3_step(statement.get()), SQLITE_DONE, sql);
}

ErrorOr<void> set_mmap_size(sqlite3* db, sqlite3_int64 bytes) {
    QM_TRY_ASSIGN(RawStatement pragma, prepare(db, "PRAGMA mmap_size=" + std::to_string(bytes)));
    QM_TRY(check(db, sqlite3_step(pragma.get()), SQLITE_ROW, "PRAGMA mmap_size"));
    if (const sqlite3_int64 taken = sqlite3_column_int64(pragma.get(), 0); taken != bytes)
        return Error::refusal("PRAGMA mmap_size took " + std::to_string(taken) + " bytes, not " +
                              std::to_string(bytes));
    return {};
}

} // namespace quillmarsh::bench
