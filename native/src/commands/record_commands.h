// The bodies of the commands that create, read, change and delete the user's records. Each
// takes the note store and its decoded arguments, calls one note-store operation (`create_todo`
// calls two) and returns the value or the store's error as it is. They check nothing of
// their own: empty titles, unknown ids and due dates in any form all go to the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "system/error.h"

namespace quillmarsh::commands {

using OptionalText = std::optional<std::string>;
using OptionalTags = std::optional<std::vector<std::string>>;

// Creates return the record they built and stored (not one read back), with a new id and
// `created_at` equal to `updated_at`. Updates write every field from their arguments, so an
// absent optional clears the stored value.
ErrorOr<Workspace> create_workspace(Database& db, std::string name, OptionalText icon,
                                    OptionalText parent_id);
ErrorOr<std::vector<Workspace>> get_workspaces(Database& db);
ErrorOr<void> update_workspace(Database& db, std::string id, std::string name, OptionalText icon,
                               OptionalText parent_id, std::int32_t position);
ErrorOr<void> delete_workspace(Database& db, std::string id);

ErrorOr<Page> create_page(Database& db, std::string title, OptionalText content,
                          OptionalText workspace_id, OptionalText parent_page_id);
ErrorOr<std::vector<Page>> get_pages(Database& db, OptionalText workspace_id);
ErrorOr<std::optional<Page>> get_page(Database& db, std::string id);
ErrorOr<void> update_page(Database& db, std::string id, std::string title, OptionalText content,
                          OptionalText workspace_id, OptionalText parent_page_id,
                          std::int32_t position);
ErrorOr<void> delete_page(Database& db, std::string id);
ErrorOr<std::vector<Page>> search_pages(Database& db, std::string query);

ErrorOr<std::vector<Attachment>> get_attachments(Database& db, std::string page_id);
// Removes the row only; the stored file stays in the attachments folder.
ErrorOr<void> delete_attachment(Database& db, std::string id);

ErrorOr<OptionalText> get_setting(Database& db, std::string key);
ErrorOr<void> set_setting(Database& db, std::string key, std::string value);
ErrorOr<std::vector<Setting>> get_all_settings(Database& db);
ErrorOr<void> set_backup_dir(Database& db, std::string backup_dir);
ErrorOr<OptionalText> get_backup_dir(Database& db);

// The new to-do goes after every stored one: the largest stored position plus one, wrapping
// from 2147483647 to -2147483648; 0 on an empty list.
ErrorOr<Todo> create_todo(Database& db, std::string title, OptionalText due_date,
                          OptionalTags tags);
ErrorOr<std::vector<Todo>> get_todos(Database& db);
ErrorOr<void> update_todo(Database& db, std::string id, std::string title, bool completed,
                          std::int32_t position, OptionalText due_date, OptionalTags tags);
ErrorOr<void> delete_todo(Database& db, std::string id);

} // namespace quillmarsh::commands
