// File and folder commands on real folders: stored attachment names, reading back and the
// refusal of paths outside the attachments folder, the backup layout, and the failures.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_fixture.h"
#include "commands/file_commands.h"
#include "system/file_descriptor.h"

namespace quillmarsh::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Changes the working directory for one test and restores it afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& path) : m_saved(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` in a forked child (to change what the test process must keep: its limits, its
// user) and returns the text it gave; the child's failure fails the test.
template <typename Work>
std::string text_from_child(Work work) {
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::close(answer[0]);
        const std::string text = work();
        const bool written =
            ::write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

bool ends_with_os_error(const std::string& text) {
    return std::regex_search(text, std::regex(R"( \(os error [0-9]+\)$)"));
}

// "ok" for a database file that the engine opens and finds whole, else what it says is wrong.
std::string integrity_of(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string verdict;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        verdict = sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
            verdict = sqlite3_errmsg(db);
        for (int rc; verdict.empty() || statement != nullptr;) {
            rc = sqlite3_step(statement);
            if (rc != SQLITE_ROW) {
                if (rc != SQLITE_DONE)
                    verdict += sqlite3_errmsg(db);
                break;
            }
            verdict += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return verdict;
}

// Fills the store with `pages` pages of 5,000 random characters each, in one transaction.
void fill_store(const fs::path& file, int pages) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(pages) +
        ") INSERT INTO pages (id, title, content) SELECT 'filler-' || i, 'Page ' || i, "
        "hex(randomblob(2500)) FROM n";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class FileCommandsTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        page_id = ok("create_page", R"({"title":"P"})")["id"];
    }

    json save(const std::string& filename, const std::vector<int>& data,
              const std::string& page = "") {
        return ok("save_attachment", json({{"pageId", page.empty() ? page_id : page},
                                           {"filename", filename},
                                           {"data", data}})
                                         .dump());
    }

    std::string read_error(const std::string& path) {
        return error("read_attachment", json({{"filepath", path}}).dump());
    }

    std::string page_id;
};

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
        json saved = save(row.filename, {1, 2, 3});
        fs::path path = saved["filepath"].get<std::string>();
        EXPECT_EQ(saved["filename"], row.filename);
        EXPECT_TRUE(path.is_absolute()) << path;
        EXPECT_EQ(path.parent_path(), fs::absolute(attachments_dir()));
        EXPECT_EQ(path.filename().string(), saved["id"].get<std::string>() + row.suffix);
        EXPECT_EQ(saved["size"], 3);
        EXPECT_TRUE(saved["mimetype"].is_null());
        EXPECT_EQ(ok("read_attachment", json({{"filepath", path.string()}}).dump()),
                  json::array({1, 2, 3}));
    }
    // Nothing but the stored files was written, all inside the attachments folder.
    EXPECT_EQ(names_in(attachments_dir()).size(), std::size(rows));
}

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

TEST_F(FileCommandsTest, RefusedRowLeavesTheWrittenFile) {
    EXPECT_EQ(error("save_attachment", R"({"pageId":"no page","filename":"a.txt","data":[65]})"),
              "FOREIGN KEY constraint failed");
    std::vector<std::string> files = names_in(attachments_dir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_text(attachments_dir() / files[0]), "A");
}

TEST_F(FileCommandsTest, PathsHoldingNulAreRefused) {
    // The system would end the stored name at the NUL, so the row would name another file.
    EXPECT_EQ(
        error("save_attachment",
              json({{"pageId", page_id}, {"filename", std::string("a.b\0c", 5)}, {"data", {1}}})
                  .dump()),
        "Invalid argument (os error 22)");
    EXPECT_FALSE(fs::exists(attachments_dir()) && !fs::is_empty(attachments_dir()));

    // Likewise for the backup folder and a path to read.
    fs::path cut = m_temp.path() / "cut";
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

TEST_F(FileCommandsTest, ReadsOnlyInsideTheAttachmentsFolder) {
    json saved = save("inside.txt", {7});
    fs::create_directories(attachments_dir() / "sub");
    write_text(attachments_dir() / "sub" / "nested.txt", "n");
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
    EXPECT_EQ(ok("read_attachment",
                 json({{"filepath",
                        "attachments/./sub/../" +
                            fs::path(saved["filepath"].get<std::string>()).filename().string()}})
                     .dump()),
              json::array({7}));
}

TEST_F(FileCommandsTest, ReadFailuresAreTheSystemsErrors) {
    EXPECT_EQ(read_error((attachments_dir() / "missing.bin").string()),
              "No such file or directory (os error 2)");
    EXPECT_TRUE(ends_with_os_error(read_error("")));

    // Only regular files are read, and nothing waits: a FIFO without a writer once blocked the
    // command for good.
    fs::create_directories(attachments_dir() / "folder");
    ASSERT_EQ(::mkfifo((attachments_dir() / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    FileDescriptor socket_file(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (attachments_dir() / "socket").string();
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
    write_text(file, "");
    fs::resize_file(file, size);
}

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
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read.value().size(), kMaxAttachmentReadSize);
}

#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(FileCommandsTest, RunningOutOfMemoryIsToldWithoutTheExceptionsName) {
#ifdef QM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space "
                    "limit";
#else
    // 48 MiB of bytes make a reply text of 96 MiB and more, which a child whose address space
    // is limited to what it has now and 64 MiB more cannot hold.
    fs::create_directories(attachments_dir());
    const fs::path file = attachments_dir() / "big.bin";
    make_sparse(file, std::uint64_t{48} << 20);
    const std::string args = json({{"filepath", file.string()}}).dump();
    const std::string text = text_from_child([&] {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t now = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + (64u << 20), now + (64u << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        return error("read_attachment", args);
    });
    EXPECT_EQ(text, "Not enough memory for command `read_attachment`");
#endif
}

TEST_F(FileCommandsTest, BackupHoldsTheDatabaseAndTheAttachmentsTree) {
    for (int i = 0; i < 40; ++i)
        ok("create_page",
           json({{"title", "page " + std::to_string(i)}, {"content", std::string(2000, 'x')}})
               .dump());
    json saved = save("a.txt", {'a'});
    fs::create_directories(attachments_dir() / "sub" / "deeper");
    write_text(attachments_dir() / "sub" / "deeper" / "b.txt", "b");
    write_text(m_temp.path() / "outside.txt", "linked");
    fs::create_symlink(m_temp.path() / "outside.txt", attachments_dir() / "link.txt");

    fs::path backups = m_temp.path() / "backups" / "not" / "yet";
    std::string name = ok("perform_backup", json({{"backupDir", backups.string()}}).dump());
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{8}-[0-9]{6}"))) << name;
    fs::path folder = backups / name;
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"attachments", "quillmarsh.db"}));
    EXPECT_EQ(names_in(folder / "attachments").size(), 3u);
    EXPECT_EQ(read_text(folder / "attachments" /
                        fs::path(saved["filepath"].get<std::string>()).filename()),
              "a");
    EXPECT_EQ(read_text(folder / "attachments" / "sub" / "deeper" / "b.txt"), "b");
    // The link was handed to the file copy: the backup holds the linked file's content.
    EXPECT_FALSE(fs::is_symlink(folder / "attachments" / "link.txt"));
    EXPECT_EQ(read_text(folder / "attachments" / "link.txt"), "linked");

    // The copied database is whole and holds every page.
    sqlite3* copy = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2((folder / "quillmarsh.db").c_str(), &copy, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    auto single_text = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(copy, sql, -1, &statement, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
        std::string text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return text;
    };
    EXPECT_EQ(single_text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(single_text("SELECT count(*) FROM pages"), "41");
    sqlite3_close(copy);
}

TEST_F(FileCommandsTest, BackupWithoutAttachmentsHoldsOnlyTheDatabase) {
    fs::path backups = m_temp.path() / "backups";
    std::string name = ok("perform_backup", json({{"backupDir", backups.string()}}).dump());
    EXPECT_EQ(names_in(backups / name), std::vector<std::string>{"quillmarsh.db"});
}

TEST_F(FileCommandsTest, TwoBackupsInOneSecondShareTheirFolder) {
    save("a.txt", {'1'});
    fs::path backups = m_temp.path() / "backups";
    std::string args = json({{"backupDir", backups.string()}}).dump();
    std::string file = names_in(attachments_dir())[0];
    // Retry until both calls fall within one second of the clock.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string first = ok("perform_backup", args);
        write_text(backups / first / "extra.txt", "kept");
        write_text(attachments_dir() / file, "2");
        std::string second = ok("perform_backup", args);
        if (first != second) {
            write_text(attachments_dir() / file, "1");
            continue;
        }
        EXPECT_EQ(read_text(backups / first / "extra.txt"), "kept");
        EXPECT_EQ(read_text(backups / first / "attachments" / file), "2");
        return;
    }
    FAIL() << "two backups never fell within one second";
}

TEST_F(FileCommandsTest, RelativeAndEmptyBackupFoldersStartAtTheWorkingDirectory) {
    fs::path here = m_temp.path() / "cwd";
    fs::create_directories(here);
    WorkingDirectory inside(here);
    std::string name = ok("perform_backup", R"({"backupDir":"relative/sub"})");
    EXPECT_TRUE(fs::exists(here / "relative" / "sub" / name / "quillmarsh.db"));
    std::string bare = ok("perform_backup", R"({"backupDir":""})");
    EXPECT_TRUE(fs::exists(here / bare / "quillmarsh.db"));
}

TEST_F(FileCommandsTest, BackupFailures) {
    write_text(m_temp.path() / "a-file", "x");
    std::string text =
        error("perform_backup", json({{"backupDir", (m_temp.path() / "a-file").string()}}).dump());
    EXPECT_TRUE(ends_with_os_error(text)) << text;
    text = error("perform_backup",
                 json({{"backupDir", (m_temp.path() / "a-file" / "below").string()}}).dump());
    EXPECT_EQ(text, "Not a directory (os error 20)");

    // Inside the attachments folder the copy would descend into its own output: refused
    // before anything is made.
    save("a.txt", {1});
    for (const fs::path& inside :
         {attachments_dir(), attachments_dir() / "backups", attachments_dir() / "x" / ".." / "y"}) {
        EXPECT_EQ(error("perform_backup", json({{"backupDir", inside.string()}}).dump()),
                  "The backup folder must not lie inside the attachments folder: " +
                      inside.string());
    }
    EXPECT_EQ(names_in(attachments_dir()).size(), 1u);
    // Beside it is fine.
    ok("perform_backup", json({{"backupDir", (data_dir() / "backups").string()}}).dump());

    // A link to a folder inside the attachments folder is not descended into; the file copy
    // cannot copy a folder, so the backup stops with the system's error.
    fs::create_directory_symlink(m_temp.path(), attachments_dir() / "loop");
    text = error("perform_backup", json({{"backupDir", (m_temp.path() / "b").string()}}).dump());
    EXPECT_TRUE(ends_with_os_error(text)) << text;
}

// Runs a backup into `backup_dir` in a child process and returns it, running.
pid_t start_backup(Database& db, const AppHandle& app, const fs::path& backup_dir) {
    pid_t child = ::fork();
    if (child == 0) {
        ErrorOr<std::string> result = commands::perform_backup(db, app, backup_dir.string());
        ::_exit(result ? 0 : 1);
    }
    return child;
}

int wait_for(pid_t child) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

TEST_F(FileCommandsTest, KilledBackupNeverLeavesAPartialDatabase) {
    // About 30 MB of pages and 2 MB of attachments, so that the copy takes a while.
    fill_store(data_dir() / "quillmarsh.db", 6000);
    fs::create_directories(attachments_dir() / "sub");
    for (int i = 0; i < 20; ++i)
        write_text(attachments_dir() / (i % 2 ? "sub" : "") / ("file-" + std::to_string(i)),
                   std::string(100000, 'a'));
    const auto database_size = fs::file_size(data_dir() / "quillmarsh.db");

    // One whole backup first: how long one takes here bounds the moments to kill at.
    const auto started = std::chrono::steady_clock::now();
    pid_t child = start_backup(db(), m_context.app, m_temp.path() / "whole");
    ASSERT_GT(child, 0);
    int status = wait_for(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - started;

    // Kill at random moments over the whole backup and a little past it. Wherever the kill
    // lands, a quillmarsh.db that is there is the whole database.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);
    int partial_left = 0;
    int whole_left = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const fs::path backups = m_temp.path() / ("killed-" + std::to_string(attempt));
        const auto delay = std::chrono::microseconds(moment(random));
        child = start_backup(db(), m_context.app, backups);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        wait_for(child);
        if (!fs::exists(backups))
            continue;
        for (const auto& folder : fs::directory_iterator(backups)) {
            const fs::path copy = folder.path() / "quillmarsh.db";
            partial_left += fs::exists(folder.path() / "quillmarsh.db.partial");
            if (!fs::exists(copy))
                continue;
            ++whole_left;
            EXPECT_EQ(fs::file_size(copy), database_size)
                << "attempt " << attempt << " killed after " << delay.count() << " us";
            EXPECT_EQ(integrity_of(copy), "ok")
                << "attempt " << attempt << " killed after " << delay.count() << " us";
            // The database is copied last: beside it, every attachment is there and whole.
            int attachments_whole = 0;
            for (const auto& file : fs::recursive_directory_iterator(folder.path() / "attachments"))
                attachments_whole += file.is_regular_file() && file.file_size() == 100000;
            EXPECT_EQ(attachments_whole, 20)
                << "attempt " << attempt << " killed after " << delay.count() << " us";
        }
    }
    std::cout << "whole backup "
              << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()
              << " ms; of 20 kills, " << partial_left << " left a partial copy, " << whole_left
              << " a whole database\n";
}

TEST_F(FileCommandsTest, TheNextBackupRemovesTheCopyThatAKilledOneLeft) {
    fill_store(data_dir() / "quillmarsh.db", 6000); // about 30 MB, so the copy takes a while
    const fs::path backups = m_temp.path() / "backups";
    // Kill a backup while its database copy is under way: wait for the partial copy to appear.
    fs::path killed;
    for (int attempt = 0; attempt < 20 && killed.empty(); ++attempt) {
        fs::remove_all(backups);
        pid_t child = start_backup(db(), m_context.app, backups);
        ASSERT_GT(child, 0);
        int status = 0;
        while (killed.empty() && ::waitpid(child, &status, WNOHANG) == 0) {
            std::error_code ignored;
            for (const auto& folder : fs::directory_iterator(backups, ignored))
                if (fs::exists(folder.path() / "quillmarsh.db.partial", ignored))
                    killed = folder.path();
            std::this_thread::yield();
        }
        if (killed.empty())
            continue; // it ended before a partial copy was seen
        ::kill(child, SIGKILL);
        wait_for(child);
        if (!fs::exists(killed / "quillmarsh.db.partial"))
            killed.clear(); // it was renamed before the kill landed
    }
    ASSERT_FALSE(killed.empty()) << "no backup was caught copying its database";
    EXPECT_FALSE(fs::exists(killed / "quillmarsh.db"));
    // As if it had been killed a while ago, so that the next backup gets a folder of its own.
    const fs::path earlier = backups / "20000101-000000";
    fs::rename(killed, earlier);
    killed = earlier;

    std::string name = ok("perform_backup", json({{"backupDir", backups.string()}}).dump());
    EXPECT_EQ(names_in(backups / name), std::vector<std::string>{"quillmarsh.db"});
    EXPECT_FALSE(fs::exists(killed / "quillmarsh.db.partial"));
    // Folders and files not named as a backup's are left alone.
    fs::create_directories(backups / "mine");
    write_text(backups / "mine" / "quillmarsh.db.partial", "x");
    ok("perform_backup", json({{"backupDir", backups.string()}}).dump());
    EXPECT_TRUE(fs::exists(backups / "mine" / "quillmarsh.db.partial"));
}

TEST_F(FileCommandsTest, BackupHoldsTheChangesThatAreStillInTheWalFile) {
    // Another tool switched the file to WAL mode once; the mode stays in the file. With the
    // automatic checkpoint off, the newest changes stay in quillmarsh.db-wal.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((data_dir() / "quillmarsh.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO pages (id, title) VALUES ('in-wal', 'In the WAL')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    ok("create_page", R"({"title":"Also in the WAL"})");
    ASSERT_GT(fs::file_size(data_dir() / "quillmarsh.db-wal"), 0u);

    fs::path backups = m_temp.path() / "backups";
    std::string name = ok("perform_backup", json({{"backupDir", backups.string()}}).dump());
    EXPECT_EQ(names_in(backups / name), std::vector<std::string>{"quillmarsh.db"});
    sqlite3_close(other);

    const fs::path copy = backups / name / "quillmarsh.db";
    EXPECT_EQ(integrity_of(copy), "ok");
    sqlite3* backup = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &backup, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(backup, "SELECT group_concat(title, '|') FROM pages", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const unsigned char* titles = sqlite3_column_text(statement, 0);
    EXPECT_EQ(std::string(titles ? reinterpret_cast<const char*>(titles) : ""),
              "P|In the WAL|Also in the WAL");
    sqlite3_finalize(statement);
    sqlite3_close(backup);
}

TEST_F(FileCommandsTest, BackupIntoAFolderThatMayBeWrittenButNotRead) {
    save("a.txt", {'a'});
    // Root reads every folder whatever its bits, so the backup runs as "nobody" in a child;
    // the store must be readable to it.
    ::chmod(m_temp.path().c_str(), 0755);
    for (const auto& entry : fs::recursive_directory_iterator(data_dir()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(data_dir().c_str(), 0755);
    for (const mode_t bits : {mode_t{0333}, mode_t{01733}}) {
        SCOPED_TRACE(bits);
        const fs::path drop = m_temp.path() / ("drop-" + std::to_string(bits));
        fs::create_directories(drop);
        ASSERT_EQ(::chmod(drop.c_str(), bits), 0);
        const std::string text = text_from_child([&] {
            constexpr uid_t nobody = 65534;
            if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(3);
            ErrorOr<std::string> result =
                commands::perform_backup(db(), m_context.app, drop.string());
            return result ? "ok " + result.value() : "error " + result.error().message();
        });
        ASSERT_EQ(text.rfind("ok ", 0), 0u) << text;
        const fs::path folder = drop / text.substr(3);
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"attachments", "quillmarsh.db"}));
        EXPECT_EQ(integrity_of(folder / "quillmarsh.db"), "ok");
        EXPECT_EQ(names_in(folder / "attachments").size(), 1u);
    }
}

// A small tmpfs mounted for one test, unmounted at its end.
class SmallTmpfs {
public:
    SmallTmpfs(const fs::path& where, const char* size) : m_path(where) {
        fs::create_directories(where);
        std::string options = std::string("size=") + size;
        m_mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!m_mounted)
            m_error = std::strerror(errno);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    ~SmallTmpfs() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }

private:
    fs::path m_path;
    bool m_mounted = false;
    std::string m_error;
};

TEST_F(FileCommandsTest, BackupOntoAFullDiskLeavesNoDatabase) {
    fill_store(data_dir() / "quillmarsh.db", 600);
    ASSERT_GT(fs::file_size(data_dir() / "quillmarsh.db"), 2u << 20);
    SmallTmpfs disk(m_temp.path() / "disk", "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 1 MiB tmpfs here (" << disk.error()
                     << "); the full-disk backup is not tested";

    fs::path backups = m_temp.path() / "disk" / "backups";
    EXPECT_EQ(error("perform_backup", json({{"backupDir", backups.string()}}).dump()),
              "No space left on device (os error 28)");
    // The backup's folder was made, and holds nothing: neither the database nor a partial copy.
    std::vector<std::string> folders = names_in(backups);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(names_in(backups / folders[0]), std::vector<std::string>{});
}

TEST_F(FileCommandsTest, AttachmentsThatFillTheDiskLeaveNoDatabaseAndNoFileCutShort) {
    save("small.txt", {'s'});
    write_text(attachments_dir() / "big.bin", std::string(2 << 20, 'b'));
    SmallTmpfs disk(m_temp.path() / "disk", "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 1 MiB tmpfs here (" << disk.error()
                     << "); the full-disk backup is not tested";

    fs::path backups = m_temp.path() / "disk" / "backups";
    EXPECT_EQ(error("perform_backup", json({{"backupDir", backups.string()}}).dump()),
              "No space left on device (os error 28)");
    // The backup stopped at the attachments: it never reached the database, and the file that
    // did not fit is not there under its name, cut short.
    std::vector<std::string> folders = names_in(backups);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = backups / folders[0];
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"attachments"});
    for (const std::string& name : names_in(folder / "attachments")) {
        EXPECT_NE(name, "big.bin");
        EXPECT_EQ(name.rfind(".qm-copy-", 0), std::string::npos) << name;
    }
}

TEST_F(FileCommandsTest, UnresolvableDataDirectory) {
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
    EXPECT_EQ(path_text(fs::path("caf\xc3\xa9/\xff")), "café/\xef\xbf\xbd");
}

} // namespace
} // namespace quillmarsh::testing
