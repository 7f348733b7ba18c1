// File and folder commands over std::filesystem and POSIX file descriptors. Every failure of
// the system is reported through `os_error_text`, so the user sees the system's own words.
#include "commands/file_commands.h"

#include <cstdlib>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/identifiers.h"
#include "system/clock.h"
#include "system/database_copy.h"
#include "system/file_descriptor.h"
#include "system/path_parts.h"
#include "system/unicode.h"
#include "system/whole_file.h"

namespace quillmarsh {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnknownPath = "unknown path";
constexpr std::string_view kAttachmentsFolderName = "attachments";
// The database copy's name until it is whole and on the disk.
constexpr std::string_view kPartialDatabaseName = "quillmarsh.db.partial";

Error fs_failure(const std::error_code& error) {
    return Error::from_error_code(error);
}

// The system's calls end a path at its first NUL, so a path holding one would name another file
// than the text says; such paths are refused as the system refuses an invalid argument.
bool holds_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

Error nul_failure() {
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

// A folder that the backup made must reach the disk; one it found (the user's own, perhaps a
// drop folder that may be written but not read) is flushed only as far as the system lets.
std::error_code flush_folder_if_made(const fs::path& path, bool made) {
    std::error_code flushed = flush_folder(path);
    return made ? flushed : std::error_code();
}

// A file of the backup under a temporary name of its own, removed again unless it is kept.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    const fs::path& path() const { return m_path; }
    // Gives the file its final name, replacing a file of that name.
    std::error_code rename_to(const fs::path& target) {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return last_os_error();
        m_kept = true;
        return {};
    }

private:
    fs::path m_path;
    bool m_kept = false;
};

// The file copy of the backup: copies the regular file at `source` (a link followed) to `target`
// with the source's permissions, replacing a file there. The copy is written under a temporary
// name beside `target`, put on the disk and only then renamed, so that `target` is never a copy
// cut short. The kernel moves the bytes; every failure is the system's own, a full disk as "No
// space left on device" (the standard library's copy reports a copy cut short as an
// input/output error).
std::error_code copy_file_to_disk(const fs::path& source, const fs::path& target) {
    // O_NONBLOCK: a FIFO is refused below instead of waited on.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid())
        return last_os_error();
    struct stat from {};
    if (std::error_code refused = regular_file_status(in, from))
        return refused;
    // A name of its own (mkostemp never reuses one that exists), short enough for any folder.
    std::string pattern = (target.parent_path() / ".qm-copy-XXXXXX").string();
    FileDescriptor out(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!out.valid())
        return last_os_error();
    TemporaryFile temporary{fs::path(pattern)};
    if (::fchmod(out.get(), from.st_mode & 07777) != 0)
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
    if (std::error_code closed = out.close())
        return closed;
    return temporary.rename_to(target);
}

// Gives the database copy at `copy` the permissions of `source` and puts it on the disk.
std::error_code finish_database_copy(const fs::path& source, const fs::path& copy) {
    struct stat from {};
    if (::stat(source.c_str(), &from) != 0)
        return last_os_error();
    FileDescriptor file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return last_os_error();
    if (::fchmod(file.get(), from.st_mode & 07777) != 0 || ::fsync(file.get()) != 0)
        return last_os_error();
    return file.close();
}

// Whether `name` has the form of a backup's folder name, "%Y%m%d-%H%M%S".
bool is_backup_name(std::string_view name) {
    if (name.size() != 15 || name[8] != '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 8 && (name[i] < '0' || name[i] > '9'))
            return false;
    return true;
}

// A backup killed while it copied the database leaves its copy under the temporary name for
// good; the next backup into the same folder removes such copies. A folder that cannot be
// listed keeps them.
void remove_killed_database_copies(const fs::path& backup_root) {
    std::error_code error;
    fs::directory_iterator listing(backup_root.empty() ? fs::path(".") : backup_root, error);
    for (auto end = fs::directory_iterator(); !error && listing != end; listing.increment(error)) {
        const fs::directory_entry& entry = *listing;
        std::error_code ignored;
        if (is_backup_name(entry.path().filename().native()) && entry.is_directory(ignored) &&
            !entry.is_symlink(ignored))
            fs::remove(entry.path() / kPartialDatabaseName, ignored);
    }
}

// The bytes of `path`. The path is canonical, so only its last part could still be a link,
// swapped in since; the read does not follow it out of the folder.
ErrorOr<std::vector<std::uint8_t>> read_file_bytes(const fs::path& path,
                                                   const std::string& shown_path) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    if (std::error_code error = read_whole_file(path, bytes, kMaxAttachmentReadSize, size)) {
        if (error == std::errc::file_too_large)
            return Error::refusal(
                "The file is too big to read: " + std::to_string(size) +
                " bytes, more than the limit of " + std::to_string(kMaxAttachmentReadSize) +
                " bytes (" + std::to_string(kMaxAttachmentReadSize >> 20) + " MiB): " + shown_path);
        return fs_failure(error);
    }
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

ErrorOr<void> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    const bool made = fs::create_directories(destination, error);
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
            QM_TRY(copy_dir_recursive(entry.path(), target));
        } else {
            if (std::error_code failed = copy_file_to_disk(entry.path(), target))
                return fs_failure(failed);
        }
    }
    if (error)
        return fs_failure(error);
    if (std::error_code flushed = flush_folder_if_made(destination, made))
        return fs_failure(flushed);
    return {};
}

namespace commands {

ErrorOr<std::string> perform_backup([[maybe_unused]] Database& db, const AppHandle& app,
                                    std::string backup_dir) {
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return Error::refusal(std::string(kUnknownPath));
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
            return Error::refusal("The backup folder must not lie inside the attachments folder: " +
                                  backup_dir);
    }

    // The empty text names the current directory, which exists.
    bool root_made = false;
    if (!backup_root.empty()) {
        root_made = fs::create_directories(backup_root, error);
        if (error)
            return fs_failure(error);
    }
    std::string name = local_backup_name();
    const fs::path destination = backup_root / name;
    const bool destination_made = fs::create_directories(destination, error);
    if (error)
        return fs_failure(error);
    remove_killed_database_copies(backup_root);

    // The attachments first and the database last, so that a backup folder that holds
    // quillmarsh.db holds everything else too; a backup cut short lacks quillmarsh.db.
    if (metadata_readable(attachments)) {
        QM_TRY(copy_dir_recursive(attachments, destination / kAttachmentsFolderName));
        // The folder's entry for the attachments copy, before the database's.
        if (std::error_code flushed = flush_folder_if_made(destination, destination_made))
            return fs_failure(flushed);
    }
    if (metadata_readable(database_file)) {
        // Copied by the engine, which also takes the changes that a database in WAL mode still
        // keeps in its "-wal" file, under a name of its own; put on the disk, and only then
        // given the real name, so that a backup cut short never holds a partial quillmarsh.db.
        const fs::path partial = destination / kPartialDatabaseName;
        fs::remove(partial, error); // left by a backup killed within this second
        if (error)
            return fs_failure(error);
        TemporaryFile copy(partial);
        QM_TRY(copy_database_file(database_file, partial, kBusyTimeout));
        if (std::error_code finished = finish_database_copy(database_file, partial))
            return fs_failure(finished);
        if (std::error_code renamed = copy.rename_to(destination / kDatabaseFileName))
            return fs_failure(renamed);
        if (std::error_code flushed = flush_folder_if_made(destination, destination_made))
            return fs_failure(flushed);
    }
    // The backup's own entry.
    if (std::error_code flushed =
            flush_folder_if_made(backup_root.empty() ? fs::path(".") : backup_root, root_made))
        return fs_failure(flushed);
    return name;
}

ErrorOr<Attachment> save_attachment(Database& db, const AppHandle& app, std::string page_id,
                                    std::string filename, std::vector<std::uint8_t> data,
                                    std::optional<std::string> mimetype) {
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return Error::refusal(std::string(kUnknownPath));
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
    QM_TRY(db.create_attachment(attachment));
    return attachment;
}

ErrorOr<std::vector<std::uint8_t>> read_attachment(const AppHandle& app, std::string filepath) {
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return Error::refusal(std::string(kUnknownPath));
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
        return Error::refusal("The file lies outside the attachments folder: " + filepath);
    return read_file_bytes(file, filepath);
}

ErrorOr<std::string> get_app_data_dir(const AppHandle& app) {
    std::optional<fs::path> data_dir = resolve_app_data_dir(app);
    if (!data_dir)
        return Error::refusal(std::string(kUnknownPath));
    return path_text(*data_dir);
}

ErrorOr<std::string> get_app_version() {
    return std::string(kAppVersion);
}

} // namespace commands
} // namespace quillmarsh
