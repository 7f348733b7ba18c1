// The commands that work on files and folders: backups of the whole store, attachment files,
// and where the store lives; plus the version command. Their error texts are of three kinds
// and carry no words of their own: "unknown path" when the application data directory cannot
// be resolved, a file-system failure as the system's message followed by " (os error N)", and a
// note-store failure as the store's message. Two refusals protect the user's files and have
// texts of their own: a backup folder inside the attachments folder, and a read outside it. A
// path holding a NUL, which the system would silently cut short, fails as the system fails an
// invalid argument: "Invalid argument (os error 22)".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/command_result.h"
#include "commands/dispatch.h"
#include "database/database.h"

namespace quillmarsh {

// The version shown in the sidebar. It is the command's own constant, not the package version.
inline constexpr std::string_view kAppVersion = "1.0.3";

// "<the system's message> (os error <code>)".
std::string os_error_text(const std::error_code& error);

// A path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The extension of the last component of `filename`, where both "/" and "\" separate folders:
// the text after the component's last ".", none for a component without "." or whose only "."
// is its first character, none for "..", and the empty text for a name ending in ".".
std::optional<std::string> attachment_extension(std::string_view filename);

// Copies the folder tree at `source` into `destination` (created with its parents). Folders are
// descended into; every other entry, links included, goes through the file copy, which follows
// a link to its target and replaces an existing file. Each copied file, and each folder once
// its entries are copied, is flushed to the disk. Stops at the first failure.
CommandResult<Nothing> copy_dir_recursive(const std::filesystem::path& source,
                                          const std::filesystem::path& destination);

namespace commands {

// Copies quillmarsh.db and the attachments folder (each when present) into a new folder of
// `backup_dir` named by the local time as "%Y%m%d-%H%M%S", and returns that name. The database
// file is copied as it lies: every command runs alone, so no statement is half done meanwhile.
// It is copied as quillmarsh.db.partial and renamed to quillmarsh.db once it is on the disk; a
// failed copy removes the partial file. Everything copied is on the disk before the name is
// returned.
// Refuses a `backup_dir` at or inside the attachments folder, which the copy would otherwise
// keep descending into.
CommandResult<std::string> perform_backup(Database& db, const AppHandle& app,
                                          std::string backup_dir);

// Writes `data` to attachments/<new id>[.<extension of filename>] and then records the row; a
// row the store refuses leaves the written file in place.
CommandResult<Attachment> save_attachment(Database& db, const AppHandle& app, std::string page_id,
                                          std::string filename, std::vector<std::uint8_t> data,
                                          std::optional<std::string> mimetype);

// The bytes of a file inside the attachments folder. `filepath` and the folder are compared in
// canonical form, so ".." parts and links that lead outside are refused. Only regular files are
// read, and nothing is waited on: a folder fails with "Is a directory (os error 21)", a FIFO or
// a device with "Invalid argument (os error 22)", a socket as the system refuses to open one.
CommandResult<std::vector<std::uint8_t>> read_attachment(const AppHandle& app,
                                                         std::string filepath);

CommandResult<std::string> get_app_data_dir(const AppHandle& app);
CommandResult<std::string> get_app_version();

} // namespace commands
} // namespace quillmarsh
