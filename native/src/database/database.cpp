// The note store over its one connection: opening the file with its settings, laying down the
// schema and migrations, and the twenty operations, each one SQL statement run under the lock.
//
// The connection is opened without the engine's own mutex, so `Connection::mutex` is the only
// thing that keeps two uses of it apart: every operation takes it before anything else (the
// clock reading of the updates and the search pattern are made under it) and releases it only
// once its statement is finalized and its rows are read.
#include "database/database.h"

#include "database/like.h"
#include "database/record_statements.h"
#include "database/statement.h"
#include "database/statements_sql.h"
#include "system/clock.h"
#include "system/unicode.h"

#include <mutex>
#include <system_error>

namespace quillmarsh {

struct Database::Connection {
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };

    std::mutex mutex;
    std::unique_ptr<sqlite3, Closer> handle;

    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex); }
    [[nodiscard]] sqlite3* db() const { return handle.get(); }
};

namespace {

ErrorOr<std::int32_t> read_count(const Row& row) {
    return row.int32(0);
}
ErrorOr<std::string> read_value(const Row& row) {
    return row.text(0);
}

// Whether the probe counts the column. Only a count of none means that it is missing; a probe
// that fails (the file locked by another program, a table the engine cannot read) or gives no
// row says nothing about the column, and is the migration's failure.
ErrorOr<bool> column_exists_probe(sqlite3* db, std::string_view probe) {
    QM_TRY_ASSIGN(const std::optional<std::int32_t> count, query_first(db, probe, {}, read_count));
    if (!count)
        return store_error::query_returned_no_rows();
    return *count > 0;
}

// Opens the connection with the store's settings: read-write, create, URI names, no engine
// mutex, extended result codes, the busy timeout, foreign keys enforced and the store's
// own LOWER and LIKE.
ErrorOr<sqlite3*> open_connection(const std::string& path) {
    if (sqlite3_threadsafe() == 0)
        return store_error::single_threaded_engine();

    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (db == nullptr)
            return Error::engine(rc, path);
        const int code = sqlite3_extended_errcode(db);
        const char* message = sqlite3_errmsg(db);
        Error failure = message != nullptr && (code & 0xff) == SQLITE_CANTOPEN
                            ? Error::engine(code, message + (": " + path))
                            : store_error::engine_failure(code, message);
        sqlite3_close(db);
        return failure;
    }

    sqlite3_extended_result_codes(db, 1);
    const auto fail = [db](Error error) -> ErrorOr<sqlite3*> {
        sqlite3_close(db);
        return error;
    };
    if (const int timeout_rc = sqlite3_busy_timeout(db, static_cast<int>(kBusyTimeout.count()));
        timeout_rc != SQLITE_OK)
        return fail(engine_error(db, timeout_rc));

    // Debian's engine, unlike some builds, leaves enforcement off for new connections. The
    // store relies on it (cascading attachment rows, refusing unknown workspaces) and issues no
    // PRAGMA, so it is switched on through the connection's configuration and then confirmed.
    int enforced = 0;
    const int fkey_rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enforced);
    if (fkey_rc != SQLITE_OK)
        return fail(engine_error(db, fkey_rc));
    if (enforced != 1)
        return fail(store_error::foreign_keys_unavailable());

    // The search's LOWER and LIKE, with the engine's answers, found faster (database/like.h).
    if (const int lower_rc = register_lower_function(db); lower_rc != SQLITE_OK)
        return fail(engine_error(db, lower_rc));
    if (const int like_rc = register_like_function(db); like_rc != SQLITE_OK)
        return fail(engine_error(db, like_rc));
    return db;
}

} // namespace

Database::Database(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

ErrorOr<Database> Database::open(const std::filesystem::path& app_data_dir) {
    // A directory that cannot be made shows up as the open's own failure below.
    std::error_code ignored;
    std::filesystem::create_directories(app_data_dir, ignored);

    const std::filesystem::path db_path = app_data_dir / kDatabaseFileName;
    const std::string& native = db_path.native();
    if (unicode::utf8_fault(native))
        return store_error::invalid_path(unicode::lossy_utf8(native));
    if (const auto nul = native.find('\0'); nul != std::string::npos)
        return store_error::nul_in_path(nul);

    // Search and the full page list read every page's content: through a memory map the engine
    // reads those pages in place instead of copying each one out of the file through its small
    // page cache. Writes still go through the file. Both lists are also sorted, every content
    // with them; with the engine's default the sorter spills to temporary files every ~2 MiB
    // and merges them back, which doubles the cost of a list of all pages. A larger least size
    // of those spills keeps a sort of up to 256 MiB in memory. Both are the engine's
    // process-wide defaults, which it takes only before it is first initialized, so they are
    // set once, before the first connection; an engine already initialized or without memory
    // maps keeps its defaults, so a refusal is no failure.
    static std::once_flag engine_configured;
    std::call_once(engine_configured, [] {
        constexpr sqlite3_int64 mmap_size = 256 * 1024 * 1024;
        constexpr sqlite3_int64 engine_maximum = -1;
        constexpr unsigned sort_in_memory_pages = 65536; // of 4 KiB
        (void)sqlite3_config(SQLITE_CONFIG_MMAP_SIZE, mmap_size, engine_maximum);
        (void)sqlite3_config(SQLITE_CONFIG_PMASZ, sort_in_memory_pages);
    });

    QM_TRY_ASSIGN(sqlite3* const raw, open_connection(native));
    auto connection = std::make_unique<Connection>();
    connection->handle.reset(raw);

    {
        auto lock = connection->lock();
        sqlite3* db = connection->db();
        QM_TRY(execute(db, kCreateWorkspacesSql));
        QM_TRY(execute(db, kCreatePagesSql));
        (void)execute(db, kCreatePagesFtsSql);
        QM_TRY(execute(db, kCreateAttachmentsSql));
        QM_TRY(execute(db, kCreateSettingsSql));
        QM_TRY(execute(db, kCreateTodosSql));
        for (const Migration& migration : kTodoMigrations) {
            // A failed ALTER (say, the column exists after all) leaves the table as it was.
            QM_TRY_ASSIGN(const bool exists, column_exists_probe(db, migration.probe));
            if (!exists)
                (void)execute(db, migration.alter);
        }
    }
    {
        auto lock = connection->lock();
        QM_TRY(execute(connection->db(), kInsertDefaultThemeSql));
    }
    return Database(std::move(connection));
}

ErrorOr<void> Database::create_workspace(const Workspace& workspace) {
    auto lock = m_connection->lock();
    return execute_insert(m_connection->db(), kInsertWorkspaceSql, workspace);
}

ErrorOr<std::vector<Workspace>> Database::get_workspaces() {
    auto lock = m_connection->lock();
    return query_all(m_connection->db(), kSelectWorkspacesSql, {}, read_workspace_row);
}

ErrorOr<void> Database::update_workspace(const Workspace& workspace) {
    auto lock = m_connection->lock();
    const std::string now = now_rfc3339();
    return execute_update(m_connection->db(), kUpdateWorkspaceSql, workspace, now);
}

ErrorOr<void> Database::delete_workspace(std::string_view id) {
    auto lock = m_connection->lock();
    return execute(m_connection->db(), kDeleteWorkspaceSql, {id});
}

ErrorOr<void> Database::create_page(const Page& page) {
    auto lock = m_connection->lock();
    return execute_insert(m_connection->db(), kInsertPageSql, page);
}

ErrorOr<std::vector<Page>> Database::get_pages(const std::optional<std::string>& workspace_id) {
    auto lock = m_connection->lock();
    if (workspace_id)
        return query_all(m_connection->db(), kSelectWorkspacePagesSql, {*workspace_id},
                         read_page_row);
    return query_all(m_connection->db(), kSelectAllPagesSql, {}, read_page_row);
}

ErrorOr<std::optional<Page>> Database::get_page(std::string_view id) {
    auto lock = m_connection->lock();
    return query_first(m_connection->db(), kSelectPageSql, {id}, read_page_row);
}

ErrorOr<void> Database::update_page(const Page& page) {
    auto lock = m_connection->lock();
    const std::string now = now_rfc3339();
    return execute_update(m_connection->db(), kUpdatePageSql, page, now);
}

ErrorOr<void> Database::delete_page(std::string_view id) {
    auto lock = m_connection->lock();
    return execute(m_connection->db(), kDeletePageSql, {id});
}

ErrorOr<std::vector<Page>> Database::search_pages(std::string_view query) {
    auto lock = m_connection->lock();
    // The engine's LOWER and LIKE fold ASCII only; lower-casing the query fully lets stored
    // lower-case letters outside ASCII be found whatever case the query uses.
    const std::string lowered = unicode::to_lower(query);
    std::string pattern;
    pattern.reserve(lowered.size() + 2);
    pattern.append(1, '%').append(lowered).append(1, '%');
    return query_all(m_connection->db(), kSearchPagesSql, {pattern}, read_page_row);
}

ErrorOr<void> Database::create_attachment(const Attachment& attachment) {
    auto lock = m_connection->lock();
    return execute_insert(m_connection->db(), kInsertAttachmentSql, attachment);
}

ErrorOr<std::vector<Attachment>> Database::get_attachments(std::string_view page_id) {
    auto lock = m_connection->lock();
    return query_all(m_connection->db(), kSelectAttachmentsSql, {page_id}, read_attachment_row);
}

ErrorOr<void> Database::delete_attachment(std::string_view id) {
    auto lock = m_connection->lock();
    return execute(m_connection->db(), kDeleteAttachmentSql, {id});
}

ErrorOr<void> Database::create_todo(const Todo& todo) {
    auto lock = m_connection->lock();
    return execute_insert(m_connection->db(), kInsertTodoSql, todo);
}

ErrorOr<std::vector<Todo>> Database::get_todos() {
    auto lock = m_connection->lock();
    return query_all(m_connection->db(), kSelectTodosSql, {}, read_todo_row);
}

ErrorOr<void> Database::update_todo(const Todo& todo) {
    auto lock = m_connection->lock();
    const std::string now = now_rfc3339();
    return execute_update(m_connection->db(), kUpdateTodoSql, todo, now);
}

ErrorOr<void> Database::delete_todo(std::string_view id) {
    auto lock = m_connection->lock();
    return execute(m_connection->db(), kDeleteTodoSql, {id});
}

ErrorOr<std::optional<std::string>> Database::get_setting(std::string_view key) {
    auto lock = m_connection->lock();
    return query_first(m_connection->db(), kSelectSettingSql, {key}, read_value);
}

ErrorOr<void> Database::set_setting(std::string_view key, std::string_view value) {
    auto lock = m_connection->lock();
    return execute(m_connection->db(), kUpsertSettingSql, {key, value});
}

ErrorOr<std::vector<Setting>> Database::get_all_settings() {
    auto lock = m_connection->lock();
    return query_all(m_connection->db(), kSelectSettingsSql, {}, read_setting_row);
}

} // namespace quillmarsh
