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

#include "commands/dispatch.h"
#include "database/database.h"
#include "system/error.h"

namespace quillmarsh {

// The version shown in the sidebar. It is the command's own constant, not the package version.
inline constexpr std::string_view kAppVersion = "1.0.3";

// The largest file that `read_attachment` hands to the page. Its reply is a JSON array of the
// byte values, up to four characters a byte, which the web view takes as one string and parses
// into an array of numbers of eight bytes each: 64 MiB costs about 256 MiB of reply text and
// 512 MiB of array in the page, enough for photos, scans and long PDFs while a desktop can still
// afford it (the web view's strings end below 2 GiB, so past 512 MiB no reply could arrive).
inline constexpr std::uint64_t kMaxAttachmentReadSize = std::uint64_t{64} << 20;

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
// a link to its target and replaces an existing file. Each file is written under a temporary
// name, flushed to the disk and then renamed, so no file is ever cut short under its own name;
// each folder that the copy made is flushed once its entries are copied. Stops at the first
// failure.
ErrorOr<void> copy_dir_recursive(const std::filesystem::path& source,
                                 const std::filesystem::path& destination);

namespace commands {

// Copies the attachments folder and then quillmarsh.db (each when present) into a new folder of
// `backup_dir` named by the local time as "%Y%m%d-%H%M%S", and returns that name. The database
// goes last, so a backup folder that holds quillmarsh.db is whole. It is copied by the engine's
// online backup, which takes every committed change whatever the file's journal mode, as
// quillmarsh.db.partial, and renamed to quillmarsh.db once it is on the disk; a failed copy
// removes the partial file, and a backup removes those that killed backups left in the other
// backup folders of `backup_dir`. Everything copied is on the disk before the name is returned;
// folders that the backup did not make (`backup_dir` itself, perhaps a drop folder the user may
// write but not read) are flushed only as far as the system allows.
// Refuses a `backup_dir` at or inside the attachments folder, which the copy would otherwise
// keep descending into.
ErrorOr<std::string> perform_backup(Database& db, const AppHandle& app, std::string backup_dir);

// Writes `data` to attachments/<new id>[.<extension of filename>] and then records the row; a
// row the store refuses leaves the written file in place.
ErrorOr<Attachment> save_attachment(Database& db, const AppHandle& app, std::string page_id,
                                    std::string filename, std::vector<std::uint8_t> data,
                                    std::optional<std::string> mimetype);

// The bytes of a file inside the attachments folder. `filepath` and the folder are compared in
// canonical form, so ".." parts and links that lead outside are refused. Only regular files are
// read, and nothing is waited on: a folder fails with "Is a directory (os error 21)", a FIFO or
// a device with "Invalid argument (os error 22)", a socket as the system refuses to open one.
// A file over `kMaxAttachmentReadSize` is refused, naming its size and the limit, before any of
// it is read.
ErrorOr<std::vector<std::uint8_t>> read_attachment(const AppHandle& app, std::string filepath);

ErrorOr<std::string> get_app_data_dir(const AppHandle& app);
ErrorOr<std::string> get_app_version();

} // namespace commands
} // namespace quillmarsh
