// The backup command: a copy of the whole store, its attachments and its database, into a new
// folder that is on the disk, whole, before its name is answered.
#pragma once

#include <string>

#include "commands/dispatch.h"
#include "database/database.h"
#include "system/error.h"

namespace quillmarsh::commands {

// Copies the attachments folder and then quillmarsh.db (each when present) into a new folder of
// `backup_dir` named by the local time as "%Y%m%d-%H%M%S", and returns that name. The database
// goes last, so a backup folder that holds quillmarsh.db is whole. It is copied by the engine's
// online backup, which takes every committed change whatever the file's journal mode, as
// quillmarsh.db.partial, and renamed to quillmarsh.db once it is on the disk; a failed copy
// removes the partial file, and a backup removes those that killed backups left in the other
// backup folders of `backup_dir`. Everything copied is on the disk before the name is returned;
// folders that the backup did not make (`backup_dir` itself, perhaps a drop folder the user may
// write but not read) are flushed only as far as the system allows.
//
// Fails with "unknown path" when the application data folder cannot be resolved, with the
// system's error (" (os error N)") when a step of the copy fails, "Invalid argument (os error
// 22)" for a `backup_dir` holding a NUL, and the engine's message when the database cannot be
// read as one. Refuses a `backup_dir` at or inside the attachments folder, which the copy would
// otherwise keep descending into, before anything is made.
ErrorOr<std::string> perform_backup(Database& db, const AppHandle& app, std::string backup_dir);

} // namespace quillmarsh::commands
