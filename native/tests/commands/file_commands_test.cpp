// File and folder commands on real folders: stored attachment names, reading back and the
// refusal of paths outside the attachments folder, and the failures.
#include <cstring>
#include <fstream>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "commands/backup.h"
#include "commands/file_commands.h"
#include "file_fixture.h"
#include "system/file_descriptor.h"
#include "system/path_text.h"

namespace quillmarsh::testing {
namespace {

using nlohmann::json;

TEST(AttachmentExtension, FollowsTheLastPathComponent) {
    struct Row {
        const char* filename;
        std::optional<std::string> extension;
    } rows[] = {
        {"photo.JPG", "JPG"},
        {"archive.tar.gz", "gz"},
        {"README", std::nullopt},
        {".bashrc", std::nullopt},
        {"name.", ""},
        {"C:\\scans\\page1.pdf", "pdf"},
        {"docs/v1.2/notes", std::nullopt},
        {"a/b.txt/", "txt"},
        {"..", std::nullopt},
        {"dir/..", std::nullopt},
        {"", std::nullopt},
        {"x/.", std::nullopt},
        {"..hidden.md", "md"},
        {"a\\b/c.ZIP", "ZIP"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(attachment_extension(row.filename), row.extension) << row.filename;
}

// A stored file is named by the record id plus a dot and the extension, or by the id alone when
// the extension is absent or empty. Directory parts of the given name, ../.. included, never reach
// the stored path. The record keeps the given name as typed.
TEST_F(FileCommandsTest, StoredNameIsTheIdAndTheExtension) {
    struct Row {
        const char* filename;
        const char* suffix;
    } rows[] = {
        {"photo.JPG", ".JPG"},
        {"archive.tar.gz", ".gz"},
        {"README", ""},
        {".bashrc", ""},
        {"ends.", ""},
        {"C:\\scans\\page1.pdf", ".pdf"},
        {"../../escape.sh", ".sh"},
    };
    for (const Row& row : rows) {
        // The fixture's save stores three bytes for the page it set up.
        json saved = save(row.filename, {1, 2, 3});
        fs::path path = saved["filepath"].get<std::string>();
        EXPECT_EQ(saved["filename"], row.filename);
        EXPECT_TRUE(path.is_absolute()) << path;
        // The stored file lies directly in the attachments folder, so "../../escape.sh" climbs
        // nowhere.
        EXPECT_EQ(path.parent_path(), fs::absolute(attachments_dir()));
        EXPECT_EQ(path.filename().string(), saved["id"].get<std::string>() + row.suffix);
        EXPECT_EQ(saved["size"], 3);
        EXPECT_TRUE(saved["mimetype"].is_null());
        // read_attachment returns the bytes as a JSON array of numbers.
        EXPECT_EQ(ok("read_attachment", json({{"filepath", path.string()}}).dump()),
                  json::array({1, 2, 3}));
    }
    // Nothing but the stored files was written, all inside the attachments folder.
    EXPECT_EQ(names_in(attachments_dir()).size(), std::size(rows));
}

// The media type is stored as given. Empty data makes a zero-byte file, which reads back as an
// empty array.
TEST_F(FileCommandsTest, EmptyDataAndMediaType) {
    json saved = ok("save_attachment", json({{"pageId", page_id},
                                             {"filename", "empty.txt"},
                                             {"data", json::array()},
                                             {"mimetype", "text/plain"}})
                                           .dump());
    EXPECT_EQ(saved["size"], 0);
    EXPECT_EQ(saved["mimetype"], "text/plain");
    EXPECT_EQ(fs::file_size(saved["filepath"].get<std::string>()), 0u);
    EXPECT_EQ(ok("read_attachment", json({{"filepath", saved["filepath"]}}).dump()), json::array());
}

// The file is written before its row is inserted. A row refused by the database's foreign key
// leaves one file holding the single byte 65, which reads as "A".
TEST_F(FileCommandsTest, RefusedRowLeavesTheWrittenFile) {
    EXPECT_EQ(error("save_attachment", R"({"pageId":"no page","filename":"a.txt","data":[65]})"),
              "FOREIGN KEY constraint failed");
    std::vector<std::string> files = names_in(attachments_dir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_text(attachments_dir() / files[0]), "A");
}

// A path holding NUL is refused with the system's EINVAL text by every command that takes a path,
// and nothing is created.
TEST_F(FileCommandsTest, PathsHoldingNulAreRefused) {
    // The system would end the stored name at the NUL, so the row would name another file.
    EXPECT_EQ(
        error("save_attachment",
              json({{"pageId", page_id}, {"filename", std::string("a.b\0c", 5)}, {"data", {1}}})
                  .dump()),
        "Invalid argument (os error 22)");
    // The attachments folder is either absent or empty.
    EXPECT_FALSE(fs::exists(attachments_dir()) && !fs::is_empty(attachments_dir()));

    // Likewise for the backup folder and a path to read.
    fs::path cut = m_temp.path() / "cut";
    // The backup folder named before the NUL must not be created.
    EXPECT_EQ(error("perform_backup",
                    json({{"backupDir", cut.string() + std::string(1, '\0') + "/more"}}).dump()),
              "Invalid argument (os error 22)");
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_EQ(
        error(
            "read_attachment",
            json({{"filepath", (attachments_dir() / "x").string() + std::string(1, '\0')}}).dump()),
        "Invalid argument (os error 22)");
}

// A path is resolved through .. and symlinks and must lie strictly inside the attachments folder.
// The folder itself, a path that resolves to it, and links that point outside are all refused. The
// message repeats the path as given.
TEST_F(FileCommandsTest, ReadsOnlyInsideTheAttachmentsFolder) {
    json saved = save("inside.txt", {7});
    fs::create_directories(attachments_dir() / "sub");
    write_text(attachments_dir() / "sub" / "nested.txt", "n");
    // Links inside the folder that point at the database file and at the temporary root outside.
    fs::create_symlink(data_dir() / "quillmarsh.db", attachments_dir() / "link-to-db");
    fs::create_symlink(m_temp.path(), attachments_dir() / "link-to-outside");
    write_text(m_temp.path() / "secret.txt", "s");

    const std::string refused = "The file lies outside the attachments folder: ";
    for (const fs::path& outside : {
             data_dir() / "quillmarsh.db",
             attachments_dir() / ".." / "quillmarsh.db",
             attachments_dir() / "sub" / ".." / ".." / "quillmarsh.db",
             attachments_dir() / "link-to-db",
             attachments_dir() / "link-to-outside" / "secret.txt",
             attachments_dir(),
             attachments_dir() / "sub" / "..",
             fs::path("/etc/hostname"),
         })
        EXPECT_EQ(read_error(outside.string()), refused + outside.string());

    EXPECT_EQ(ok("read_attachment",
                 json({{"filepath", (attachments_dir() / "sub" / "nested.txt").string()}}).dump()),
              json::array({'n'}));
    // A relative path is taken from the working directory, like any other path.
    WorkingDirectory here(data_dir());
    // The relative path resolves from data_dir, through . and sub/.., to the file saved above.
    EXPECT_EQ(ok("read_attachment",
                 json({{"filepath",
                        "attachments/./sub/../" +
                            fs::path(saved["filepath"].get<std::string>()).filename().string()}})
                     .dump()),
              json::array({7}));
}

// Read failures reply with the system's error text, "(os error N)", and the empty path is one of
// them.
TEST_F(FileCommandsTest, ReadFailuresAreTheSystemsErrors) {
    EXPECT_EQ(read_error((attachments_dir() / "missing.bin").string()),
              "No such file or directory (os error 2)");
    EXPECT_TRUE(ends_with_os_error(read_error("")));

    // Only regular files are read, and nothing waits: a FIFO without a writer once blocked the
    // command for good.
    fs::create_directories(attachments_dir() / "folder");
    // A FIFO with no writer: opening it must fail with EINVAL rather than wait.
    ASSERT_EQ(::mkfifo((attachments_dir() / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    // A socket bound to a path in the folder, which the system refuses to open with ENXIO.
    FileDescriptor socket_file(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (attachments_dir() / "socket").string();
    // The path must fit sun_path, together with the terminating NUL that memcpy copies.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(
        ::bind(socket_file.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    struct Row {
        const char* name;
        const char* error;
    } rows[] = {
        {"folder", "Is a directory (os error 21)"},
        {"fifo", "Invalid argument (os error 22)"},
        // The system itself refuses to open a socket.
        {"socket", "No such device or address (os error 6)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read_error((attachments_dir() / row.name).string()), row.error) << row.name;
}

// A sparse file of `size` bytes: as big as it says, but it takes no room and no time to make.
void make_sparse(const fs::path& file, std::uint64_t size) {
    // Creating the file empty and then growing it leaves a hole rather than written bytes.
    write_text(file, "");
    fs::resize_file(file, size);
}

// The size is checked before reading. 1<<30 is 1073741824 bytes, and the limit is 67108864 bytes
// (64 MiB). One byte over the limit is refused, and exactly the limit is read whole.
TEST_F(FileCommandsTest, AFileTooBigForThePageIsRefusedBeforeItIsRead) {
    fs::create_directories(attachments_dir());
    const fs::path huge = attachments_dir() / "huge.bin";
    const fs::path over = attachments_dir() / "over.bin";
    const fs::path limit = attachments_dir() / "limit.bin";
    make_sparse(huge, std::uint64_t{1} << 30);
    make_sparse(over, kMaxAttachmentReadSize + 1);
    make_sparse(limit, kMaxAttachmentReadSize);
    EXPECT_EQ(read_error(huge.string()),
              "The file is too big to read: 1073741824 bytes, more than the limit of 67108864 "
              "bytes (64 MiB): " +
                  huge.string());
    EXPECT_EQ(read_error(over.string()),
              "The file is too big to read: 67108865 bytes, more than the limit of 67108864 "
              "bytes (64 MiB): " +
                  over.string());
    // At the limit the file is read whole (called directly: its reply text alone is 128 MiB).
    ErrorOr<std::vector<std::uint8_t>> read =
        commands::read_attachment(m_context.app, limit.string());
    // 64 MiB of zero bytes come back as a vector of that length.
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read.value().size(), kMaxAttachmentReadSize);
}

#if defined(__SANITIZE_ADDRESS__)
// Set under GCC's sanitizer macro or Clang's __has_feature, so the test below is skipped under
// either compiler.
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif

// The command runs in a child process whose address space is capped, so running out of memory does
// not touch the test process. The reply must be the fixed text naming the command.
TEST_F(FileCommandsTest, RunningOutOfMemoryIsToldWithoutTheExceptionsName) {
#ifdef QM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space "
                    "limit";
#else
    // 48 MiB of bytes make a reply text of 96 MiB and more, which a child whose address space
    // is limited to what it has now and 64 MiB more cannot hold.
    fs::create_directories(attachments_dir());
    const fs::path file = attachments_dir() / "big.bin";
    // 48<<20 is 50331648 bytes. Each zero byte becomes at least "0," in the reply, which gives
    // about 96 MiB of text.
    make_sparse(file, std::uint64_t{48} << 20);
    const std::string args = json({{"filepath", file.string()}}).dump();
    const std::string text = text_from_child([&] {
        // The first field of statm is the program's total size in pages; multiplied by the page
        // size, it gives the current address space in bytes.
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t now = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        // Soft and hard limits are both the current size plus 64u<<20, that is 67108864 bytes. The
        // child exits with status 3 if the limit cannot be set.
        const rlimit limit{now + (64u << 20), now + (64u << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        return error("read_attachment", args);
    });
    EXPECT_EQ(text, "Not enough memory for command `read_attachment`");
#endif
}

// When no data directory can be resolved, each of these four commands replies with the same text.
TEST_F(FileCommandsTest, UnresolvableDataDirectory) {
    // Replaces the resolver with one that always yields no path.
    m_context.app.app_data_dir = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(error("get_app_data_dir"), "unknown path");
    EXPECT_EQ(error("perform_backup", R"({"backupDir":"/tmp"})"), "unknown path");
    EXPECT_EQ(error("read_attachment", R"({"filepath":"/tmp"})"), "unknown path");
    EXPECT_EQ(error("save_attachment",
                    json({{"pageId", page_id}, {"filename", "a"}, {"data", json::array()}}).dump()),
              "unknown path");
}

TEST_F(FileCommandsTest, DataDirectoryAndVersion) {
    EXPECT_EQ(ok("get_app_data_dir"), data_dir().string());
    EXPECT_EQ(ok("get_app_version"), "1.0.3");
    // path_text gives UTF-8 text: the already encoded é passes through, and the byte that is not
    // valid UTF-8 becomes U+FFFD.
    EXPECT_EQ(path_text(fs::path("caf\xc3\xa9/\xff")), "café/\xef\xbf\xbd");
}

} // namespace
} // namespace quillmarsh::testing
