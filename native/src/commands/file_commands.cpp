// File and folder commands over std::filesystem and POSIX file descriptors. Every failure of
// the system is reported through `os_error_text`, so the user sees the system's own words.
#include "commands/file_commands.h"

#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/identifiers.h"
#include "database/clock.h"
#include "database/unicode.h"
#include "system/file_descriptor.h"
#include "system/path_parts.h"
#include "system/whole_file.h"

namespace quillmarsh {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnknownPath = "unknown path";
constexpr std::string_view kDatabaseFileName = "quillmarsh.db";
constexpr std::string_view kAttachmentsFolderName = "attachments";
// The database copy's name until it is whole and on the disk.
constexpr std::string_view kPartialDatabaseName = "quillmarsh.db.partial";

CommandError fs_failure(const std::error_code& error) {
    return CommandError{os_error_text(error)};
}

// The system's calls end a path at its first NUL, so a path holding one would name another file
// than the text says; such paths are refused as the system refuses an invalid argument.
bool holds_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

CommandError nul_failure() {
    return fs_failure(std::make_error_code(std::errc::invalid_argument));
}

std::optional<fs::path> resolve_app_data_dir(const AppHandle& app) {
    if (!app.app_data_dir)
        return std::nullopt;
    return app.app_data_dir();
}

// True when `inner` is `outer` itself (if `or_same`) or lies below it, both in canonical form.
bool lies_within(const fs::path& inner, const fs::path& outer, bool or_same) {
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
bool metadata_readable(const fs::path& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

std::string local_backup_name() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, length);
}

// Asks the system to put a folder's entries (files created, renamed or copied into it) on the
// disk. Some file systems cannot flush a folder and say so with EINVAL; their entries are as
// safe as they get.
std::error_code flush_folder(const fs::path& path) {
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!folder.valid())
        return last_os_error();
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        return last_os_error();
    return folder.close();
}

// The file copy of the backup: copies the regular file at `source` (a link followed) to `target`
// with the source's permissions, replacing a regular file there, and puts the copy on the disk.
// The kernel moves the bytes; every failure is the system's own, a full disk as "No space left
// on device" (the standard library's copy reports a copy cut short as an input/output error).
std::error_code copy_file_to_disk(const fs::path& source, const fs::path& target) {
    // O_NONBLOCK: a FIFO at either end is refused below instead of waited on.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid())
        return last_os_error();
    struct stat from {};
    if (std::error_code refused = regular_file_status(in, from))
        return refused;
    FileDescriptor out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, S_IRUSR | S_IWUSR));
    if (!out.valid())
        return last_os_error();
    struct stat to {};
    if (std::error_code refused = regular_file_status(out, to))
        return refused;
    // Truncating the source itself (reached through a link) would lose it.
    if (to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return std::make_error_code(std::errc::file_exists);
    if (::ftruncate(out.get(), 0) != 0 || ::fchmod(out.get(), from.st_mode & 07777) != 0)
        return last_os_error();

    bool copied_any = false;
    for (;;) {
        ssize_t n = ::sendfile(out.get(), in.get(), nullptr, std::size_t(1) << 30);
        if (n < 0 && errno == EINTR)
            continue;
        // A file system that cannot hand its bytes to the kernel's copy is read and written.
        if (n < 0 && !copied_any && (errno == EINVAL || errno == ENOSYS))
            break;
        if (n < 0)
            return last_os_error();
        if (n == 0)
            break;
        copied_any = true;
    }
    if (!copied_any) {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return last_os_error();
            if (n == 0)
                break;
            for (ssize_t written = 0; written < n;) {
                ssize_t w =
                    ::write(out.get(), buffer + written, static_cast<std::size_t>(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return last_os_error();
                written += w;
            }
        }
    }
    if (::fsync(out.get()) != 0)
        return last_os_error();
    return out.close();
}

// The bytes of `path`. The path is canonical, so only its last part could still be a link,
// swapped in since; the read does not follow it out of the folder.
CommandResult<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    if (std::error_code error = read_whole_file(path, bytes))
        return fs_failure(error);
    return bytes;
}

} // namespace

std::string os_error_text(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string path_text(const fs::path& path) {
    return unicode::lossy_utf8(path.native());
}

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

CommandResult<Nothing> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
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
            if (std::error_code failed = copy_file_to_disk(entry.path(), target))
                return fs_failure(failed);
        }
    }
    if (error)
        return fs_failure(error);
    if (std::error_code flushed = flush_folder(destination))
        return fs_failure(flushed);
    return Nothing{};
}

namespace commands {

CommandResult<std::string> perform_backup([[maybe_unused]] Database& db, const AppHandle& app,
                                          std::string backup_dir) {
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
        fs::path wanted =
            backup_root.empty() ? fs::current_path(error) : fs::absolute(backup_root, error);
        if (!error)
            wanted = fs::weakly_canonical(wanted, error);
        if (!error && lies_within(wanted, folder, true))
            return CommandError{"The backup folder must not lie inside the attachments folder: " +
                                backup_dir};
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
        // Copied under a name of its own, put on the disk, and only then given the real name,
        // so that a backup cut short (a full disk, a crash) never holds a partial quillmarsh.db.
        const fs::path partial = destination / kPartialDatabaseName;
        error = copy_file_to_disk(database_file, partial);
        if (!error)
            fs::rename(partial, destination / kDatabaseFileName, error);
        if (error) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return fs_failure(error);
        }
        if (std::error_code flushed = flush_folder(destination))
            return fs_failure(flushed);
    }
    if (metadata_readable(attachments)) {
        CommandResult<Nothing> copied =
            copy_dir_recursive(attachments, destination / kAttachmentsFolderName);
        if (!copied)
            return CommandError{copied.error()};
        // The folder's entry for the attachments copy, then the backup's own entry.
        if (std::error_code flushed = flush_folder(destination))
            return fs_failure(flushed);
    }
    if (std::error_code flushed = flush_folder(backup_root.empty() ? fs::path(".") : backup_root))
        return fs_failure(flushed);
    return name;
}

CommandResult<Attachment> save_attachment(Database& db, const AppHandle& app, std::string page_id,
                                          std::string filename, std::vector<std::uint8_t> data,
                                          std::optional<std::string> mimetype) {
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

    Attachment attachment{std::move(id),       std::move(page_id),
                          std::move(filename), path_text(file),
                          std::move(mimetype), static_cast<std::int64_t>(data.size()),
                          now_rfc3339()};
    Result<void> stored = db.create_attachment(attachment);
    if (stored.is_error())
        return CommandError{stored.error().message()};
    return attachment;
}

CommandResult<std::vector<std::uint8_t>> read_attachment(const AppHandle& app,
                                                         std::string filepath) {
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

CommandResult<std::string> get_app_data_dir(const AppHandle& app) {
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return CommandError{std::string(kUnknownPath)};
    return path_text(*data_dir);
}

CommandResult<std::string> get_app_version() {
    return std::string(kAppVersion);
}

} // namespace commands
} // namespace quillmarsh
