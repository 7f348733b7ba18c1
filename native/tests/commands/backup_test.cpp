// The backup on real folders: its layout, the folder it makes, the database copied last and
// whole (also while a backup is killed, from a database in WAL mode, onto a full disk), and its
// failures.
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/backup.h"
#include "file_fixture.h"

namespace quillmarsh::testing {
namespace {

using nlohmann::json;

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

using BackupTest = FileCommandsTest;

TEST_F(BackupTest, BackupHoldsTheDatabaseAndTheAttachmentsTree) {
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

TEST_F(BackupTest, BackupWithoutAttachmentsHoldsOnlyTheDatabase) {
    fs::path backups = m_temp.path() / "backups";
    std::string name = ok("perform_backup", json({{"backupDir", backups.string()}}).dump());
    EXPECT_EQ(names_in(backups / name), std::vector<std::string>{"quillmarsh.db"});
}

TEST_F(BackupTest, TwoBackupsInOneSecondShareTheirFolder) {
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

TEST_F(BackupTest, RelativeAndEmptyBackupFoldersStartAtTheWorkingDirectory) {
    fs::path here = m_temp.path() / "cwd";
    fs::create_directories(here);
    WorkingDirectory inside(here);
    std::string name = ok("perform_backup", R"({"backupDir":"relative/sub"})");
    EXPECT_TRUE(fs::exists(here / "relative" / "sub" / name / "quillmarsh.db"));
    std::string bare = ok("perform_backup", R"({"backupDir":""})");
    EXPECT_TRUE(fs::exists(here / bare / "quillmarsh.db"));
}

TEST_F(BackupTest, BackupFailures) {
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

TEST_F(BackupTest, KilledBackupNeverLeavesAPartialDatabase) {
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

TEST_F(BackupTest, TheNextBackupRemovesTheCopyThatAKilledOneLeft) {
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

TEST_F(BackupTest, BackupHoldsTheChangesThatAreStillInTheWalFile) {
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

TEST_F(BackupTest, BackupIntoAFolderThatMayBeWrittenButNotRead) {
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

TEST_F(BackupTest, BackupOntoAFullDiskLeavesNoDatabase) {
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

TEST_F(BackupTest, AttachmentsThatFillTheDiskLeaveNoDatabaseAndNoFileCutShort) {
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

} // namespace
} // namespace quillmarsh::testing
