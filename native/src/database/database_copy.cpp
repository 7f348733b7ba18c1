// The database copy over the engine's backup API: one read-only connection on the source, one on
// the target, and the whole database copied in one step.
#include "database/database_copy.h"

#include "database/store_error.h"

#include <sqlite3.h>

#include <cerrno>
#include <memory>

namespace quillmarsh {

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct BackupFinisher {
    void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

// The failure of the last call on `db` (null when the open left no connection), which gave `rc`.
Error failure_of(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    // The engine tells a full disk by its code alone.
    if (primary == SQLITE_FULL)
        return Error::from_errno(ENOSPC);
    // Only a failure of the engine's input or output comes from a system call.
    const bool from_system =
        primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
    if (const int system = db != nullptr && from_system ? sqlite3_system_errno(db) : 0; system != 0)
        return Error::from_errno(system);
    return store_error::engine_failure(rc, db != nullptr ? sqlite3_errmsg(db) : nullptr);
}

// Opens `file` as `flags` say; on failure `db` holds the connection that tells why, if any.
int open_connection(const std::filesystem::path& file, int flags, Connection& db) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    db.reset(raw);
    if (rc == SQLITE_OK)
        sqlite3_extended_result_codes(raw, 1);
    return rc;
}

} // namespace

ErrorOr<void> copy_database_file(const std::filesystem::path& source,
                                 const std::filesystem::path& target,
                                 std::chrono::milliseconds busy_timeout) {
    Connection from;
    if (const int rc = open_connection(source, SQLITE_OPEN_READONLY, from); rc != SQLITE_OK)
        return failure_of(from.get(), rc);
    if (const int rc = sqlite3_busy_timeout(from.get(), static_cast<int>(busy_timeout.count()));
        rc != SQLITE_OK)
        return failure_of(from.get(), rc);
    Connection to;
    if (const int rc = open_connection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, to);
        rc != SQLITE_OK)
        return failure_of(to.get(), rc);
    // The target is thrown away whole when the copy fails, so it needs no journal to roll back
    // with, and a killed copy leaves nothing but the target itself.
    if (const int rc = sqlite3_exec(to.get(), "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        return failure_of(to.get(), rc);

    std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
        sqlite3_backup_init(to.get(), "main", from.get(), "main"));
    if (!backup)
        return failure_of(to.get(), sqlite3_extended_errcode(to.get()));
    const int stepped = sqlite3_backup_step(backup.get(), -1);
    // The failure of a step is told on the target's connection once the backup is finished.
    const int finished = sqlite3_backup_finish(backup.release());
    if (stepped != SQLITE_DONE)
        return failure_of(to.get(), finished != SQLITE_OK ? finished : stepped);
    if (const int rc = sqlite3_close(to.get()); rc != SQLITE_OK)
        return failure_of(to.get(), rc);
    (void)to.release(); // closed
    return {};
}

} // namespace quillmarsh
