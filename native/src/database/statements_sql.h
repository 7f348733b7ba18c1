// The text of every SQL statement the note store runs, each named once. The store (database.cpp)
// runs them; the benchmarks run the same texts, so that what they time is what the store runs:
// store_bench.cpp includes this header, and perf_table.py reads it as text at run time
// (native/bench/store_statements.py picks the constants out by name).
//
// That reader knows only this file's forms: `constexpr std::string_view` names given adjacent
// string literals (plain or raw) and macros of such literals, each declaration ending at its
// semicolon. It stops with an error at anything else.
#pragma once

#include <string_view>

namespace quillmarsh {

inline constexpr std::string_view kCreateWorkspacesSql = R"(CREATE TABLE IF NOT EXISTS workspaces (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    icon TEXT,
    parent_id TEXT,
    position INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
))";

inline constexpr std::string_view kCreatePagesSql = R"(CREATE TABLE IF NOT EXISTS pages (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    content TEXT,
    workspace_id TEXT,
    parent_page_id TEXT,
    position INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (workspace_id) REFERENCES workspaces(id) ON DELETE SET NULL
))";

// An external-content table over `pages` that nothing fills or reads; it is part of the stored
// format, and an engine without FTS5 simply goes without it.
inline constexpr std::string_view kCreatePagesFtsSql =
    R"(CREATE VIRTUAL TABLE IF NOT EXISTS pages_fts USING fts5(
    id,
    title,
    content_text,
    content='pages',
    content_rowid='rowid'
))";

inline constexpr std::string_view kCreateAttachmentsSql =
    R"(CREATE TABLE IF NOT EXISTS attachments (
    id TEXT PRIMARY KEY,
    page_id TEXT,
    filename TEXT NOT NULL,
    filepath TEXT NOT NULL,
    mimetype TEXT,
    size INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (page_id) REFERENCES pages(id) ON DELETE CASCADE
))";

inline constexpr std::string_view kCreateSettingsSql = R"(CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
))";

inline constexpr std::string_view kCreateTodosSql = R"(CREATE TABLE IF NOT EXISTS todos (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    completed INTEGER DEFAULT 0,
    position INTEGER DEFAULT 0,
    due_date TEXT,
    tags TEXT DEFAULT '',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
))";

// Columns that older files' `todos` lack, with the probe that finds them and the statement
// that appends them.
struct Migration {
    std::string_view probe;
    std::string_view alter;
};

inline constexpr Migration kTodoMigrations[] = {
    {"SELECT COUNT(*) FROM pragma_table_info('todos') WHERE name='due_date'",
     "ALTER TABLE todos ADD COLUMN due_date TEXT"},
    {"SELECT COUNT(*) FROM pragma_table_info('todos') WHERE name='tags'",
     "ALTER TABLE todos ADD COLUMN tags TEXT DEFAULT ''"},
};

inline constexpr std::string_view kInsertDefaultThemeSql =
    "INSERT OR IGNORE INTO settings (key, value) VALUES ('theme', 'system')";

inline constexpr std::string_view kInsertWorkspaceSql =
    "INSERT INTO workspaces (id, name, icon, parent_id, position, created_at, updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
inline constexpr std::string_view kSelectWorkspacesSql =
    "SELECT id, name, icon, parent_id, position, created_at, updated_at\n"
    "             FROM workspaces ORDER BY position";
inline constexpr std::string_view kUpdateWorkspaceSql =
    "UPDATE workspaces SET name = ?1, icon = ?2, parent_id = ?3, position = ?4, updated_at = ?5\n"
    "             WHERE id = ?6";
inline constexpr std::string_view kDeleteWorkspaceSql = "DELETE FROM workspaces WHERE id = ?1";

#define QM_PAGE_COLUMNS                                                                            \
    "SELECT id, title, content, workspace_id, parent_page_id, position, created_at, updated_at\n"  \
    "             "
inline constexpr std::string_view kInsertPageSql =
    "INSERT INTO pages (id, title, content, workspace_id, parent_page_id, position, created_at, "
    "updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
inline constexpr std::string_view kSelectWorkspacePagesSql =
    QM_PAGE_COLUMNS "FROM pages WHERE workspace_id = ?1 ORDER BY position";
inline constexpr std::string_view kSelectAllPagesSql =
    QM_PAGE_COLUMNS "FROM pages ORDER BY position";
inline constexpr std::string_view kSelectPageSql = QM_PAGE_COLUMNS "FROM pages WHERE id = ?1";
inline constexpr std::string_view kUpdatePageSql =
    "UPDATE pages SET title = ?1, content = ?2, workspace_id = ?3, parent_page_id = ?4,\n"
    "             position = ?5, updated_at = ?6 WHERE id = ?7";
inline constexpr std::string_view kDeletePageSql = "DELETE FROM pages WHERE id = ?1";
inline constexpr std::string_view kSearchPagesSql =
    QM_PAGE_COLUMNS "FROM pages WHERE LOWER(title) LIKE ?1 OR LOWER(content) LIKE ?1 ORDER BY "
                    "updated_at DESC";
#undef QM_PAGE_COLUMNS

inline constexpr std::string_view kInsertAttachmentSql =
    "INSERT INTO attachments (id, page_id, filename, filepath, mimetype, size, created_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
inline constexpr std::string_view kSelectAttachmentsSql =
    "SELECT id, page_id, filename, filepath, mimetype, size, created_at\n"
    "             FROM attachments WHERE page_id = ?1";
inline constexpr std::string_view kDeleteAttachmentSql = "DELETE FROM attachments WHERE id = ?1";

inline constexpr std::string_view kInsertTodoSql =
    "INSERT INTO todos (id, title, completed, position, due_date, tags, created_at, updated_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
inline constexpr std::string_view kSelectTodosSql =
    "SELECT id, title, completed, position, due_date, tags, created_at, updated_at\n"
    "             FROM todos ORDER BY position";
inline constexpr std::string_view kUpdateTodoSql =
    "UPDATE todos SET title = ?1, completed = ?2, position = ?3, due_date = ?4, tags = ?5, "
    "updated_at = ?6 WHERE id = ?7";
inline constexpr std::string_view kDeleteTodoSql = "DELETE FROM todos WHERE id = ?1";

inline constexpr std::string_view kSelectSettingSql = "SELECT value FROM settings WHERE key = ?1";
inline constexpr std::string_view kUpsertSettingSql =
    "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)";
inline constexpr std::string_view kSelectSettingsSql = "SELECT key, value FROM settings";

} // namespace quillmarsh
