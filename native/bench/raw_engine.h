// The engine's C API as the store benchmark uses it beside the store, for seeding a file and for
// the floors: each step checked, a failure an `Error` that names the step and carries the
// engine's message.
#pragma once

#include "system/error.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace quillmarsh::bench {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using RawDb = std::unique_ptr<sqlite3, CloseDb>;
using RawStatement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The engine's failure of `step` on `db`: "{step}: {the engine's message}".
[[nodiscard]] Error raw_failure(sqlite3* db, std::string_view step);

// Success when `rc` is `wanted`, otherwise the failure of `step`.
[[nodiscard]] ErrorOr<void> check(sqlite3* db, int rc, int wanted, std::string_view step);

// Opens an existing file read-write, with the engine's defaults.
[[nodiscard]] ErrorOr<RawDb> open_raw(const std::filesystem::path& file);

// Prepares `sql`, which must hold a statement.
[[nodiscard]] ErrorOr<RawStatement> prepare(sqlite3* db, std::string_view sql);

// Prepares and runs a statement that gives no rows.
[[nodiscard]] ErrorOr<void> execute(sqlite3* db, std::string_view sql);

// Sets the connection's memory-map size and checks that the engine took it as it is.
[[nodiscard]] ErrorOr<void> set_mmap_size(sqlite3* db, sqlite3_int64 bytes);

} // namespace quillmarsh::bench
