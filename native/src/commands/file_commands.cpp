// Attachment and folder commands over std::filesystem and POSIX file descriptors. Every failure
// of the system is reported in the errno form of `Error`, so the user sees the system's own words.
#include "commands/file_commands.h"

#include <cerrno>
#include <filesystem>
#include <utility>

#include "commands/data_folder.h"
#include "commands/identifiers.h"
#include "system/clock.h"
#include "system/file_copy.h"
#include "system/path_parts.h"
#include "system/path_text.h"
#include "system/version.h"
#include "system/whole_file.h"

namespace quillmarsh {
namespace fs = std::filesystem;

namespace {

// The refusal of a file bigger than the page can take; `shown_path` as the page named it.
Error too_big_to_read(std::uint64_t size, const std::string& shown_path) {
    return Error::refusal("The file is too big to read: " + std::to_string(size) +
                          " bytes, more than the limit of " +
                          std::to_string(kMaxAttachmentReadSize) + " bytes (" +
                          std::to_string(kMaxAttachmentReadSize >> 20) + " MiB): " + shown_path);
}

// The bytes of `path`. The path is canonical, so only its last part could still be a link,
// swapped in since; the read does not follow it out of the folder.
ErrorOr<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path,
                                                   const std::string& shown_path) {
    QM_TRY_ASSIGN(const RegularFile file, open_regular_file(path));
    if (file.size > kMaxAttachmentReadSize)
        return too_big_to_read(file.size, shown_path);
    ErrorOr<std::vector<std::uint8_t>> bytes = read_to_end(file, kMaxAttachmentReadSize);
    // A file that grew since it was measured is refused all the same.
    if (bytes.is_error() && bytes.error().is_errno(EFBIG))
        return too_big_to_read(file.size, shown_path);
    return bytes;
}

} // namespace

std::optional<std::string> attachment_extension(std::string_view filename) {
    // The last component that names something: separators at the end and "." parts say nothing.
    std::string_view last;
    for_each_path_part(filename, "/\\", [&](std::string_view part) {
        if (!part.empty() && part != ".")
            last = part;
    });
    if (last.empty() || last == "..")
        return std::nullopt;
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return std::string(last.substr(dot + 1));
}

namespace commands {

ErrorOr<Attachment> save_attachment(Database& db, const AppHandle& app, std::string page_id,
                                    std::string filename, std::vector<std::uint8_t> data,
                                    std::optional<std::string> mimetype) {
    QM_TRY_ASSIGN(const fs::path data_dir, app_data_folder(app));
    std::error_code error;
    const fs::path attachments = fs::absolute(data_dir / kAttachmentsFolderName, error);
    if (error)
        return Error::from_error_code(error);
    QM_TRY(create_folders(attachments));

    std::string id = new_identifier();
    std::string stored_name = id;
    if (std::optional<std::string> extension = attachment_extension(filename);
        extension && !extension->empty()) {
        QM_TRY(refuse_nul(*extension));
        stored_name += '.' + *extension;
    }
    const fs::path file = attachments / stored_name;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    QM_TRY(write_whole_file(file, bytes));

    Attachment attachment{std::move(id),       std::move(page_id),
                          std::move(filename), path_text(file),
                          std::move(mimetype), static_cast<std::int64_t>(data.size()),
                          now_rfc3339()};
    QM_TRY(db.create_attachment(attachment));
    return attachment;
}

ErrorOr<std::vector<std::uint8_t>> read_attachment(const AppHandle& app, std::string filepath) {
    QM_TRY_ASSIGN(const fs::path data_dir, app_data_folder(app));
    QM_TRY(refuse_nul(filepath));
    std::error_code error;
    const fs::path file = fs::canonical(fs::path(filepath), error);
    if (error)
        return Error::from_error_code(error);
    const fs::path folder = fs::canonical(data_dir / kAttachmentsFolderName, error);
    if (error)
        return Error::from_error_code(error);
    if (!lies_within(file, folder, false))
        return Error::refusal("The file lies outside the attachments folder: " + filepath);
    return read_file_bytes(file, filepath);
}

ErrorOr<std::string> get_app_data_dir(const AppHandle& app) {
    QM_TRY_ASSIGN(const fs::path data_dir, app_data_folder(app));
    return path_text(data_dir);
}

ErrorOr<std::string> get_app_version() {
    return std::string(kAppVersion);
}

} // namespace commands
} // namespace quillmarsh
