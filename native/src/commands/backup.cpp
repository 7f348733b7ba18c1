// The backup, as a row of steps that each either succeed or end it with their error: check the
// destination, make the folders, copy the attachments, copy the database, flush what was made.
#include "commands/backup.h"

#include <ctime>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/data_folder.h"
#include "database/database_copy.h"
#include "system/file_copy.h"
#include "system/file_descriptor.h"

namespace quillmarsh::commands {
namespace fs = std::filesystem;

namespace {

// The database copy's name until it is whole and on the disk.
const std::string kPartialDatabaseName = std::string(kDatabaseFileName) + ".partial";

// The folder that a backup folder path names; the empty text names the current directory.
fs::path folder_named(const fs::path& path) {
    return path.empty() ? fs::path(".") : path;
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

// Whether `name` has the form of a backup's folder name, "%Y%m%d-%H%M%S".
bool is_backup_name(std::string_view name) {
    if (name.size() != 15 || name[8] != '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 8 && (name[i] < '0' || name[i] > '9'))
            return false;
    return true;
}

// A destination at or inside the attachments folder would be copied into itself without end.
// `shown` is the destination as the page named it.
ErrorOr<void> refuse_inside(const fs::path& attachments, const fs::path& root,
                            const std::string& shown) {
    std::error_code error;
    const fs::path folder = fs::canonical(attachments, error);
    if (error)
        return {}; // no attachments folder, nothing to descend into
    fs::path wanted = root.empty() ? fs::current_path(error) : fs::absolute(root, error);
    if (!error)
        wanted = fs::weakly_canonical(wanted, error);
    if (!error && lies_within(wanted, folder, true))
        return Error::refusal("The backup folder must not lie inside the attachments folder: " +
                              shown);
    return {};
}

// Makes the backup folder `root` with its parents; answers whether it made it. The empty text
// names the current directory, which exists.
ErrorOr<bool> make_root(const fs::path& root) {
    if (root.empty())
        return false;
    return create_folders(root);
}

// A backup killed while it copied the database leaves its copy under the temporary name for
// good; the next backup into the same folder removes such copies. A folder that cannot be
// listed keeps them.
void remove_killed_database_copies(const fs::path& root) {
    std::error_code error;
    fs::directory_iterator listing(folder_named(root), error);
    for (auto end = fs::directory_iterator(); !error && listing != end; listing.increment(error)) {
        const fs::directory_entry& entry = *listing;
        std::error_code ignored;
        if (is_backup_name(entry.path().filename().native()) && entry.is_directory(ignored) &&
            !entry.is_symlink(ignored))
            fs::remove(entry.path() / kPartialDatabaseName, ignored);
    }
}

// The attachments tree into `destination`, whose entry for it then goes to the disk before the
// database's.
ErrorOr<void> copy_attachments(const fs::path& attachments, const fs::path& destination,
                               bool destination_made) {
    if (!metadata_readable(attachments))
        return {};
    QM_TRY(copy_tree_to_disk(attachments, destination / kAttachmentsFolderName));
    return flush_folder_if_made(destination, destination_made);
}

// Gives the database copy at `copy` the permissions of `source` and puts it on the disk.
ErrorOr<void> finish_database_copy(const fs::path& source, const fs::path& copy) {
    struct stat from {};
    if (::stat(source.c_str(), &from) != 0)
        return Error::from_last_errno();
    FileDescriptor file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid())
        return Error::from_last_errno();
    if (::fchmod(file.get(), from.st_mode & 07777) != 0 || ::fsync(file.get()) != 0)
        return Error::from_last_errno();
    return file.close();
}

// The database into `destination`: copied by the engine, which also takes the changes that a
// database in WAL mode still keeps in its "-wal" file, under a name of its own; put on the disk,
// and only then given the real name, so that a backup cut short never holds a partial
// quillmarsh.db.
ErrorOr<void> copy_database(const fs::path& database, const fs::path& destination,
                            bool destination_made) {
    if (!metadata_readable(database))
        return {};
    const fs::path partial = destination / kPartialDatabaseName;
    std::error_code error;
    fs::remove(partial, error); // left by a backup killed within this second
    if (error)
        return Error::from_error_code(error);
    TemporaryFile copy(partial);
    QM_TRY(copy_database_file(database, partial, kBusyTimeout));
    QM_TRY(finish_database_copy(database, partial));
    QM_TRY(copy.rename_to(destination / kDatabaseFileName));
    return flush_folder_if_made(destination, destination_made);
}

} // namespace

ErrorOr<std::string> perform_backup([[maybe_unused]] Database& db, const AppHandle& app,
                                    std::string backup_dir) {
    QM_TRY_ASSIGN(const fs::path data_dir, app_data_folder(app));
    QM_TRY(refuse_nul(backup_dir));
    const fs::path root(backup_dir);
    const fs::path attachments = data_dir / kAttachmentsFolderName;
    QM_TRY(refuse_inside(attachments, root, backup_dir));

    QM_TRY_ASSIGN(const bool root_made, make_root(root));
    std::string name = local_backup_name();
    const fs::path destination = root / name;
    QM_TRY_ASSIGN(const bool destination_made, create_folders(destination));
    remove_killed_database_copies(root);

    // The attachments first and the database last, so that a backup folder that holds
    // quillmarsh.db holds everything else too; a backup cut short lacks quillmarsh.db.
    QM_TRY(copy_attachments(attachments, destination, destination_made));
    QM_TRY(copy_database(data_dir / kDatabaseFileName, destination, destination_made));
    // The backup's own entry.
    QM_TRY(flush_folder_if_made(folder_named(root), root_made));
    return name;
}

} // namespace quillmarsh::commands
