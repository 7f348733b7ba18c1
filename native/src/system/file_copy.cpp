// The durable copies over POSIX descriptors: sendfile where the file system allows it, read and
// write where it does not, fsync before every rename.
#include "system/file_copy.h"

#include "system/file_descriptor.h"
#include "system/whole_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quillmarsh {
namespace fs = std::filesystem;

namespace {

// Moves the rest of `in` to `out` through the kernel. Answers false, having moved nothing, when
// the file system cannot hand its bytes to the kernel's copy.
ErrorOr<bool> send_whole_file(const FileDescriptor& in, const FileDescriptor& out) {
    bool copied_any = false;
    for (;;) {
        ssize_t n = ::sendfile(out.get(), in.get(), nullptr, std::size_t(1) << 30);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !copied_any && (errno == EINVAL || errno == ENOSYS))
            return false;
        if (n < 0)
            return Error::from_last_errno();
        if (n == 0)
            return true;
        copied_any = true;
    }
}

// Reads the rest of `in` and writes it to `out`.
ErrorOr<void> read_and_write(const FileDescriptor& in, const FileDescriptor& out) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error::from_last_errno();
        if (n == 0)
            return {};
        for (ssize_t written = 0; written < n;) {
            ssize_t w = ::write(out.get(), buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return Error::from_last_errno();
            written += w;
        }
    }
}

} // namespace

ErrorOr<bool> create_folders(const fs::path& path) {
    std::error_code error;
    const bool made = fs::create_directories(path, error);
    if (error)
        return Error::from_error_code(error);
    return made;
}

ErrorOr<void> flush_folder(const fs::path& path) {
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (!folder.valid())
        return Error::from_last_errno();
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        return Error::from_last_errno();
    return folder.close();
}

ErrorOr<void> flush_folder_if_made(const fs::path& path, bool made) {
    ErrorOr<void> flushed = flush_folder(path);
    if (!made)
        return {};
    return flushed;
}

TemporaryFile::~TemporaryFile() {
    if (!m_kept)
        ::unlink(m_path.c_str());
}

ErrorOr<void> TemporaryFile::rename_to(const fs::path& target) {
    if (::rename(m_path.c_str(), target.c_str()) != 0)
        return Error::from_last_errno();
    m_kept = true;
    return {};
}

ErrorOr<void> copy_file_to_disk(const fs::path& source, const fs::path& target) {
    // O_NONBLOCK: a FIFO is refused below instead of waited on.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid())
        return Error::from_last_errno();
    QM_TRY_ASSIGN(const struct stat from, regular_file_status(in));
    // A name of its own (mkostemp never reuses one that exists), short enough for any folder.
    std::string pattern = (target.parent_path() / ".qm-copy-XXXXXX").string();
    FileDescriptor out(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!out.valid())
        return Error::from_last_errno();
    TemporaryFile temporary{fs::path(pattern)};
    if (::fchmod(out.get(), from.st_mode & 07777) != 0)
        return Error::from_last_errno();
    QM_TRY_ASSIGN(const bool sent, send_whole_file(in, out));
    if (!sent)
        QM_TRY(read_and_write(in, out));
    if (::fsync(out.get()) != 0)
        return Error::from_last_errno();
    QM_TRY(out.close());
    return temporary.rename_to(target);
}

ErrorOr<void> copy_tree_to_disk(const fs::path& source, const fs::path& destination) {
    QM_TRY_ASSIGN(const bool made, create_folders(destination));
    std::error_code error;
    fs::directory_iterator listing(source, error);
    if (error)
        return Error::from_error_code(error);
    for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
        if (error)
            return Error::from_error_code(error);
        const fs::directory_entry& entry = *listing;
        // The entry's own kind, as the listing reports it: a link to a folder is a link, and the
        // copy must not descend into it (it may lead back into the tree being copied).
        fs::file_type kind = entry.symlink_status(error).type();
        if (error)
            return Error::from_error_code(error);
        const fs::path target = destination / entry.path().filename();
        if (kind == fs::file_type::directory)
            QM_TRY(copy_tree_to_disk(entry.path(), target));
        else
            QM_TRY(copy_file_to_disk(entry.path(), target));
    }
    if (error)
        return Error::from_error_code(error);
    return flush_folder_if_made(destination, made);
}

} // namespace quillmarsh
