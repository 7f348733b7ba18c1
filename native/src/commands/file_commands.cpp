// File and folder commands over std::filesystem and POSIX file descriptors. Every failure of
// the system is reported through `os_error_text`, so the user sees the system's own words.
#include "commands/file_commands.h"

#include <ctime>
#include <utility>

#include "database/clock.h"
#include "database/unicode.h"
#include "system/path_parts.h"
#include "system/whole_file.h"
#include "commands/identifiers.h"

namespace quillmarsh {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnknownPath = "unknown path";
constexpr std::string_view kDatabaseFileName = "quillmarsh.db";
constexpr std::string_view kAttachmentsFolderName = "attachments";

CommandError fs_failure(const std::error_code& error)
{
    return CommandError{os_error_text(error)};
}

// The system's calls end a path at its first NUL, so a path holding one would name another file
// than the text says; such paths are refused as the system refuses an invalid argument.
bool holds_nul(std::string_view path)
{
    return path.find('\0') != std::string_view::npos;
}

CommandError nul_failure()
{
    return fs_failure(std::make_error_code(std::errc::invalid_argument));
}

std::optional<fs::path> resolve_app_data_dir(const AppHandle& app)
{
    if (!app.app_data_dir)
        return std::nullopt;
    return app.app_data_dir();
}

// True when `inner` is `outer` itself (if `or_same`) or lies below it, both in canonical form.
bool lies_within(const fs::path& inner, const fs::path& outer, bool or_same)
{
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        // A trailing separator leaves an empty last part; it adds nothing to the folder.
        if (out->empty() && std::next(out) == outer.end())
            break;
        if (in == inner.end() || *in != *out)
            return false;
    }
    if (in == inner.end())
        return or_same;
    return true;
}

// Whether the file-system metadata of `path` (a link followed) can be read.
bool metadata_readable(const fs::path& path)
{
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

std::string local_backup_name()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, length);
}

// The bytes of `path`. The path is canonical, so only its last part could still be a link,
// swapped in since; the read does not follow it out of the folder.
CommandResult<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path)
{
    std::vector<std::uint8_t> bytes;
    if (std::error_code error = read_whole_file(path, bytes))
        return fs_failure(error);
    return bytes;
}

} // namespace

std::string os_error_text(const std::error_code& error)
{
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string path_text(const fs::path& path)
{
    return unicode::lossy_utf8(path.native());
}

std::optional<std::string> attachment_extension(std::string_view filename)
{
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

CommandResult<Nothing> copy_dir_recursive(const fs::path& source, const fs::path& destination)
{
    std::error_code error;
    fs::create_directories(destination, error);
    if (error)
        return fs_failure(error);
    fs::directory_iterator listing(source, error);
    if (error)
        return fs_failure(error);
    for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
        if (error)
            return fs_failure(error);
        const fs::directory_entry& entry = *listing;
        // The entry's own kind, as the listing reports it: a link to a folder is a link, and the
        // copy must not descend into it (it may lead back into the tree being copied).
        fs::file_type kind = entry.symlink_status(error).type();
        if (error)
            return fs_failure(error);
        fs::path target = destination / entry.path().filename();
        if (kind == fs::file_type::directory) {
            CommandResult<Nothing> copied = copy_dir_recursive(entry.path(), target);
            if (!copied)
                return copied;
        } else {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
            if (error)
                return fs_failure(error);
        }
    }
    if (error)
        return fs_failure(error);
    return Nothing{};
}

namespace commands {

CommandResult<std::string> perform_backup([[maybe_unused]] Database& db, const AppHandle& app,
                                          std::string backup_dir)
{
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return CommandError{std::string(kUnknownPath)};
    if (holds_nul(backup_dir))
        return nul_failure();
    const fs::path database_file = *data_dir / kDatabaseFileName;
    const fs::path attachments = *data_dir / kAttachmentsFolderName;
    const fs::path backup_root(backup_dir);

    std::error_code error;
    // A destination at or inside the attachments folder would be copied into itself without
    // end; refuse it before anything is created.
    if (fs::path folder = fs::canonical(attachments, error); !error) {
        fs::path wanted = backup_root.empty() ? fs::current_path(error) : fs::absolute(backup_root, error);
        if (!error)
            wanted = fs::weakly_canonical(wanted, error);
        if (!error && lies_within(wanted, folder, true))
            return CommandError{"The backup folder must not lie inside the attachments folder: " + backup_dir};
    }

    // The empty text names the current directory, which exists.
    if (!backup_root.empty()) {
        fs::create_directories(backup_root, error);
        if (error)
            return fs_failure(error);
    }
    std::string name = local_backup_name();
    const fs::path destination = backup_root / name;
    fs::create_directories(destination, error);
    if (error)
        return fs_failure(error);

    if (metadata_readable(database_file)) {
        fs::copy_file(database_file, destination / kDatabaseFileName,
                      fs::copy_options::overwrite_existing, error);
        if (error)
            return fs_failure(error);
    }
    if (metadata_readable(attachments)) {
        CommandResult<Nothing> copied = copy_dir_recursive(attachments, destination / kAttachmentsFolderName);
        if (!copied)
            return CommandError{copied.error()};
    }
    return name;
}

CommandResult<Attachment> save_attachment(Database& db, const AppHandle& app, std::string page_id,
                                          std::string filename, std::vector<std::uint8_t> data,
                                          std::optional<std::string> mimetype)
{
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return CommandError{std::string(kUnknownPath)};
    std::error_code error;
    const fs::path attachments = fs::absolute(*data_dir / kAttachmentsFolderName, error);
    if (error)
        return fs_failure(error);
    fs::create_directories(attachments, error);
    if (error)
        return fs_failure(error);

    std::string id = new_identifier();
    std::string stored_name = id;
    if (std::optional<std::string> extension = attachment_extension(filename);
        extension && !extension->empty()) {
        if (holds_nul(*extension))
            return nul_failure();
        stored_name += '.' + *extension;
    }
    const fs::path file = attachments / stored_name;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (std::error_code written = write_whole_file(file, bytes))
        return fs_failure(written);

    Attachment attachment{std::move(id), std::move(page_id), std::move(filename), path_text(file),
                          std::move(mimetype), static_cast<std::int64_t>(data.size()), now_rfc3339()};
    Result<void> stored = db.create_attachment(attachment);
    if (stored.is_error())
        return CommandError{stored.error().message()};
    return attachment;
}

CommandResult<std::vector<std::uint8_t>> read_attachment(const AppHandle& app, std::string filepath)
{
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return CommandError{std::string(kUnknownPath)};
    if (holds_nul(filepath))
        return nul_failure();
    std::error_code error;
    fs::path file = fs::canonical(fs::path(filepath), error);
    if (error)
        return fs_failure(error);
    fs::path folder = fs::canonical(*data_dir / kAttachmentsFolderName, error);
    if (error)
        return fs_failure(error);
    if (!lies_within(file, folder, false))
        return CommandError{"The file lies outside the attachments folder: " + filepath};
    return read_file_bytes(file);
}

CommandResult<std::string> get_app_data_dir(const AppHandle& app)
{
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return CommandError{std::string(kUnknownPath)};
    return path_text(*data_dir);
}

CommandResult<std::string> get_app_version()
{
    return std::string(kAppVersion);
}

} // namespace commands
} // namespace quillmarsh
