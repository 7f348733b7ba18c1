// The commands that work on attachment files and on where the store lives, and the version
// command; the backup has a file of its own (backup.h). Their error texts are of three kinds and
// carry no words of their own: "unknown path" when the application data directory cannot be
// resolved, a file-system failure as the system's message followed by " (os error N)", and a
// note-store failure as the store's message. A read outside the attachments folder, and a file
// too big to hand to the page, are refused with texts of their own. A path holding a NUL, which
// the system would silently cut short, fails as the system fails an invalid argument: "Invalid
// argument (os error 22)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatch.h"
#include "database/database.h"
#include "system/error.h"

namespace quillmarsh {

// The largest file that `read_attachment` hands to the page. Its reply is a JSON array of the
// byte values, up to four characters a byte, which the web view takes as one string and parses
// into an array of numbers of eight bytes each: 64 MiB costs about 256 MiB of reply text and
// 512 MiB of array in the page, enough for photos, scans and long PDFs while a desktop can still
// afford it (the web view's strings end below 2 GiB, so past 512 MiB no reply could arrive).
inline constexpr std::uint64_t kMaxAttachmentReadSize = std::uint64_t{64} << 20;

// The extension of the last component of `filename`, where both "/" and "\" separate folders:
// the text after the component's last ".", none for a component without "." or whose only "."
// is its first character, none for "..", and the empty text for a name ending in ".".
std::optional<std::string> attachment_extension(std::string_view filename);

namespace commands {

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
// The version shown in the sidebar (system/version.h), not the package version.
ErrorOr<std::string> get_app_version();

} // namespace commands
} // namespace quillmarsh
