// The note store: the one object that owns the connection to `quillmarsh.db` in the
// application data directory.
//
// `Database::open` creates the directory and the file as needed, lays down the schema, runs the
// start-up migrations of `todos` and makes sure the default theme row exists. Every operation
// below runs exactly one SQL statement, prepared anew for that call, while holding the store's
// one lock for the whole call; there are no transactions, so each statement commits by itself.
// An update or delete of an id that matches no row succeeds and changes nothing.
//
// The store is shared by every data command; it is safe to call from any thread, though the
// program's commands call it from the command queue's one thread (commands/command_queue.h).
#pragma once

#include "database/records.h"
#include "system/error.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The store's file in the application data directory. The backup copies it under this name, and
// the instance lock locks it.
inline constexpr std::string_view kDatabaseFileName = "quillmarsh.db";

// How long an operation waits for a lock that another connection (another process) holds on the
// file before it fails with "database is locked". The backup's copy waits as long.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

class Database {
public:
    // Opens (creating as needed) `app_data_dir`/quillmarsh.db and prepares its schema. Fails
    // with the engine's message for a file that is not a database, with "{message}: {path}" when
    // the file cannot be opened, or with the path errors for a path that is not valid Unicode or
    // holds a NUL. A failure to create the directory, the full-text table or a migration column
    // is not reported.
    [[nodiscard]] static ErrorOr<Database> open(const std::filesystem::path& app_data_dir);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Workspaces. Lists come ordered by `position`; equal positions in insertion order.
    [[nodiscard]] ErrorOr<void> create_workspace(const Workspace& workspace);
    [[nodiscard]] ErrorOr<std::vector<Workspace>> get_workspaces();
    // Writes every field but `id`, `created_at` and `updated_at`; stamps `updated_at` now.
    [[nodiscard]] ErrorOr<void> update_workspace(const Workspace& workspace);
    // Its pages keep their rows with `workspace_id` set to null.
    [[nodiscard]] ErrorOr<void> delete_workspace(std::string_view id);

    // Pages. `create_page` and `update_page` fail with "FOREIGN KEY constraint failed" when
    // `workspace_id` names no workspace.
    [[nodiscard]] ErrorOr<void> create_page(const Page& page);
    // The pages of one workspace, or every page when `workspace_id` is absent.
    [[nodiscard]] ErrorOr<std::vector<Page>>
    get_pages(const std::optional<std::string>& workspace_id);
    [[nodiscard]] ErrorOr<std::optional<Page>> get_page(std::string_view id);
    [[nodiscard]] ErrorOr<void> update_page(const Page& page);
    // Also deletes the page's attachment rows (not their files); sub-pages keep their parent id.
    [[nodiscard]] ErrorOr<void> delete_page(std::string_view id);
    // Pages whose title or content contains the lower-cased query (the engine's LIKE: "%" and
    // "_" are wildcards), most recently updated first. The empty query finds every page.
    [[nodiscard]] ErrorOr<std::vector<Page>> search_pages(std::string_view query);

    // Attachment rows. `create_attachment` fails with "FOREIGN KEY constraint failed" when
    // `page_id` names no page.
    [[nodiscard]] ErrorOr<void> create_attachment(const Attachment& attachment);
    [[nodiscard]] ErrorOr<std::vector<Attachment>> get_attachments(std::string_view page_id);
    [[nodiscard]] ErrorOr<void> delete_attachment(std::string_view id);

    // To-dos, ordered by `position`.
    [[nodiscard]] ErrorOr<void> create_todo(const Todo& todo);
    [[nodiscard]] ErrorOr<std::vector<Todo>> get_todos();
    [[nodiscard]] ErrorOr<void> update_todo(const Todo& todo);
    [[nodiscard]] ErrorOr<void> delete_todo(std::string_view id);

    // Settings. `get_setting` gives none for a key without a row; `set_setting` adds or replaces.
    [[nodiscard]] ErrorOr<std::optional<std::string>> get_setting(std::string_view key);
    [[nodiscard]] ErrorOr<void> set_setting(std::string_view key, std::string_view value);
    [[nodiscard]] ErrorOr<std::vector<Setting>> get_all_settings();

private:
    struct Connection;

    explicit Database(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace quillmarsh
