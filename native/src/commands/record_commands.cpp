// Record command bodies: build the record the note store needs, call the store, and hand back
// what it answers; a store's error is the command's error as it is.
#include "commands/record_commands.h"

#include <algorithm>
#include <utility>

#include "commands/identifiers.h"
#include "system/clock.h"

namespace quillmarsh::commands {
namespace {

// The settings key that `set_backup_dir` and `get_backup_dir` share, so the backup folder is an
// ordinary settings row that `get_setting` and `get_all_settings` also see.
constexpr const char* kBackupDirKey = "backup_dir";

// Stores `record` with `create` and hands back the record itself.
template <typename Record, typename Create>
ErrorOr<Record> store_new(Record record, Create create) {
    // A store failure is returned as it is and the record is dropped; on success the caller gets
    // the record as built here, not one read back.
    QM_TRY(create(record));
    return record;
}

std::vector<std::string> cleaned_tags(const OptionalTags& tags) {
    // Absent tags become an empty list, so the store always receives a list; present ones go
    // through `normalize_tags` for both creates and updates.
    return tags ? normalize_tags(*tags) : std::vector<std::string>{};
}

// One past the largest position, in 32-bit two's-complement so that the largest possible
// position wraps to the smallest rather than failing.
std::int32_t next_todo_position(const std::vector<Todo>& todos) {
    if (todos.empty())
        return 0;
    // Only the largest value matters, so which of several equal positions is found makes no
    // difference.
    auto largest = std::max_element(todos.begin(), todos.end(), [](const Todo& a, const Todo& b) {
                       return a.position < b.position;
                   })->position;
    // The add is done unsigned, where it cannot overflow: stored positions 3 and 7 give 8, and a
    // largest of 2147483647 gives 0x80000000, which is the smallest int32.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(largest) + 1u);
}

} // namespace

ErrorOr<Workspace> create_workspace(Database& db, std::string name, OptionalText icon,
                                    OptionalText parent_id) {
    // One clock reading fills both timestamps, which is why a new record's `created_at` equals its
    // `updated_at`.
    std::string now = now_rfc3339();
    Workspace workspace{
        new_identifier(), std::move(name), std::move(icon), std::move(parent_id), 0, now, now};
    return store_new(std::move(workspace),
                     [&](const Workspace& w) { return db.create_workspace(w); });
}

ErrorOr<std::vector<Workspace>> get_workspaces(Database& db) {
    return db.get_workspaces();
}

ErrorOr<void> update_workspace(Database& db, std::string id, std::string name, OptionalText icon,
                               OptionalText parent_id, std::int32_t position) {
    // `created_at` is left empty here; the store's update takes its own clock reading under its
    // lock and passes it beside this record.
    Workspace workspace{std::move(id), std::move(name), std::move(icon), std::move(parent_id),
                        position,      std::string(),   now_rfc3339()};
    return db.update_workspace(workspace);
}

ErrorOr<void> delete_workspace(Database& db, std::string id) {
    return db.delete_workspace(id);
}

ErrorOr<Page> create_page(Database& db, std::string title, OptionalText content,
                          OptionalText workspace_id, OptionalText parent_page_id) {
    std::string now = now_rfc3339();
    Page page{new_identifier(),
              std::move(title),
              std::move(content),
              std::move(workspace_id),
              std::move(parent_page_id),
              0,
              now,
              now};
    // The lambda captures `db` by reference, and `store_new` calls it before returning, so the
    // reference never outlives this call.
    return store_new(std::move(page), [&](const Page& p) { return db.create_page(p); });
}

ErrorOr<std::vector<Page>> get_pages(Database& db, OptionalText workspace_id) {
    return db.get_pages(workspace_id);
}

ErrorOr<std::optional<Page>> get_page(Database& db, std::string id) {
    return db.get_page(id);
}

ErrorOr<void> update_page(Database& db, std::string id, std::string title, OptionalText content,
                          OptionalText workspace_id, OptionalText parent_page_id,
                          std::int32_t position) {
    // As with workspaces, every field comes from the arguments, so an absent content or parent is
    // written as absent rather than kept.
    Page page{std::move(id),
              std::move(title),
              std::move(content),
              std::move(workspace_id),
              std::move(parent_page_id),
              position,
              std::string(),
              now_rfc3339()};
    return db.update_page(page);
}

ErrorOr<void> delete_page(Database& db, std::string id) {
    return db.delete_page(id);
}

ErrorOr<std::vector<Page>> search_pages(Database& db, std::string query) {
    // The query goes to the store as typed; the store lower-cases it and wraps it in `%` for LIKE.
    return db.search_pages(query);
}

ErrorOr<std::vector<Attachment>> get_attachments(Database& db, std::string page_id) {
    return db.get_attachments(page_id);
}

ErrorOr<void> delete_attachment(Database& db, std::string id) {
    return db.delete_attachment(id);
}

ErrorOr<OptionalText> get_setting(Database& db, std::string key) {
    return db.get_setting(key);
}

ErrorOr<void> set_setting(Database& db, std::string key, std::string value) {
    return db.set_setting(key, value);
}

ErrorOr<std::vector<Setting>> get_all_settings(Database& db) {
    return db.get_all_settings();
}

ErrorOr<void> set_backup_dir(Database& db, std::string backup_dir) {
    return db.set_setting(kBackupDirKey, backup_dir);
}

ErrorOr<OptionalText> get_backup_dir(Database& db) {
    return db.get_setting(kBackupDirKey);
}

ErrorOr<Todo> create_todo(Database& db, std::string title, OptionalText due_date,
                          OptionalTags tags) {
    std::string now = now_rfc3339();
    // The stored list is read first so the position follows it; if that read fails, nothing is
    // stored.
    QM_TRY_ASSIGN(const std::vector<Todo> stored, db.get_todos());
    // A new to-do always starts not completed.
    Todo todo{new_identifier(),    std::move(title),   false, next_todo_position(stored),
              std::move(due_date), cleaned_tags(tags), now,   now};
    return store_new(std::move(todo), [&](const Todo& t) { return db.create_todo(t); });
}

ErrorOr<std::vector<Todo>> get_todos(Database& db) {
    return db.get_todos();
}

ErrorOr<void> update_todo(Database& db, std::string id, std::string title, bool completed,
                          std::int32_t position, OptionalText due_date, OptionalTags tags) {
    // Tags are cleaned the same way as on create, and absent tags replace the stored ones with an
    // empty list.
    Todo todo{std::move(id),       std::move(title),   completed,     position,
              std::move(due_date), cleaned_tags(tags), std::string(), now_rfc3339()};
    return db.update_todo(todo);
}

ErrorOr<void> delete_todo(Database& db, std::string id) {
    return db.delete_todo(id);
}

} // namespace quillmarsh::commands
