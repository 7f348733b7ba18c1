// Opening the store: the schema laid down on a first start, left alone on later ones, the
// migrations of old files, foreign-key enforcement, and the ways opening fails.
#include "store_fixture.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace quillmarsh::testing {
namespace {

using OpenTest = StoreTest;

std::vector<std::string> schema_objects(RawConnection& raw) {
    return raw.column("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' AND "
                      "name NOT LIKE 'pages_fts_%' ORDER BY name");
}

TEST_F(OpenTest, FirstStartInMissingDirectoryCreatesDirectorySchemaAndThemeRow) {
    const auto nested = root() / "a" / "b" / "QuillMarsh";
    auto db = Database::open(nested);
    ASSERT_TRUE(db.is_ok()) << error_text(db);
    ASSERT_TRUE(std::filesystem::exists(nested / "quillmarsh.db"));

    RawConnection raw(nested / "quillmarsh.db");
    EXPECT_EQ(schema_objects(raw), (std::vector<std::string>{"attachments", "pages", "pages_fts",
                                                             "settings", "todos", "workspaces"}));
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('todos')"),
              (std::vector<std::string>{"id", "title", "completed", "position", "due_date", "tags",
                                        "created_at", "updated_at"}));
    EXPECT_EQ(raw.column("SELECT key || '=' || value FROM settings"),
              (std::vector<std::string>{"theme=system"}));
    // No index besides the primary keys' own.
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                         "'sqlite_autoindex_%'"),
              std::vector<std::string>{});
}

TEST_F(OpenTest, SecondStartChangesNothing) {
    {
        Database db = open_store();
        expect_ok(db.set_setting("theme", "dark"));
    }
    std::vector<std::string> schema_before;
    {
        RawConnection raw(db_file());
        schema_before = raw.column("SELECT sql FROM sqlite_master ORDER BY name");
    }
    Database db = open_store();
    RawConnection raw(db_file());
    EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master ORDER BY name"), schema_before);
    EXPECT_EQ(expect_ok(db.get_setting("theme")), std::optional<std::string>("dark"));
    EXPECT_EQ(expect_ok(db.get_all_settings()).size(), 1U);
}

TEST_F(OpenTest, OldTodosTableGainsDueDateAndTags) {
    {
        RawConnection raw(db_file());
        ASSERT_EQ(raw.exec("CREATE TABLE todos (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
                           "completed INTEGER DEFAULT 0, position INTEGER DEFAULT 0, "
                           "created_at TEXT, updated_at TEXT);"
                           "INSERT INTO todos VALUES ('t1', 'Old', 1, 0, 'c', 'u');"),
                  "");
    }
    Database db = open_store();
    RawConnection raw(db_file());
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('todos')"),
              (std::vector<std::string>{"id", "title", "completed", "position", "created_at",
                                        "updated_at", "due_date", "tags"}));
    const auto todos = expect_ok(db.get_todos());
    ASSERT_EQ(todos.size(), 1U);
    EXPECT_EQ(todos[0].due_date, std::nullopt);
    EXPECT_TRUE(todos[0].tags.empty());
    EXPECT_TRUE(todos[0].completed);
    EXPECT_EQ(raw.column("SELECT quote(tags) FROM todos"), std::vector<std::string>{"''"});
}

// Only the probe's answer "none" means that a column is missing. A probe that fails says nothing
// about the column, and ends the opening with its failure rather than passing for a missing
// column (whose ALTER would then fail unseen, and the store open on a table it cannot read).
TEST_F(OpenTest, AMigrationProbeThatFailsFailsTheOpening) {
    {
        RawConnection raw(db_file());
        // `todos` as a view of a table that is gone: the engine cannot tell its columns.
        ASSERT_EQ(raw.exec("CREATE TABLE gone (x); CREATE VIEW todos AS SELECT x FROM gone;"
                           "DROP TABLE gone;"),
                  "");
    }
    auto db = Database::open(root());
    ASSERT_TRUE(db.is_error());
    EXPECT_EQ(db.error().message(), "no such table: main.gone");
}

TEST_F(OpenTest, FileThatIsNotADatabaseFails) {
    std::ofstream(db_file()) << std::string(4096, 'x');
    auto db = Database::open(root());
    ASSERT_TRUE(db.is_error());
    EXPECT_EQ(db.error().message(), "file is not a database");
    EXPECT_EQ(db.error().kind(), Error::Kind::Engine);
    EXPECT_EQ(db.error().code(), SQLITE_NOTADB);
}

TEST_F(OpenTest, DirectoryThatCannotBeCreatedFailsAtOpenWithPath) {
    std::ofstream(root() / "plain-file") << "x";
    const auto dir = root() / "plain-file" / "data";
    auto db = Database::open(dir);
    ASSERT_TRUE(db.is_error());
    EXPECT_EQ(db.error().message(),
              "unable to open database file: " + (dir / "quillmarsh.db").string());
}

TEST_F(OpenTest, PathErrors) {
    struct Case {
        std::string name;
        std::string dir;
        std::string message;
    };
    const std::string base = root().string();
    const std::vector<Case> cases = {
        {"invalid UTF-8", base + "/bad\xff",
         "Invalid path: " + base + "/bad\xEF\xBF\xBD/quillmarsh.db"},
        {"NUL byte", base + std::string("/a\0b", 4),
         "nul byte found in provided data at position: " + std::to_string(base.size() + 2)},
    };
    for (const auto& c : cases) {
        auto db = Database::open(std::filesystem::path(c.dir));
        ASSERT_TRUE(db.is_error()) << c.name;
        EXPECT_EQ(db.error().message(), c.message) << c.name;
    }
}

TEST_F(OpenTest, ForeignKeysAreEnforced) {
    Database db = open_store();
    expect_ok(db.create_workspace(make_workspace("w1")));
    expect_ok(db.create_workspace(Workspace{"w2", "Child", std::nullopt, "w1", 0, "c", "u"}));
    expect_ok(db.create_page(make_page("p1", "In w1", "w1")));
    expect_ok(db.create_page(Page{"p2", "Sub", std::nullopt, std::nullopt, "p1", 0, "c", "u"}));
    expect_ok(
        db.create_attachment(Attachment{"a1", "p1", "f.png", "/x/a1.png", std::nullopt, 3, "c"}));

    // Refused inserts and updates store nothing; a null workspace is always accepted.
    EXPECT_EQ(error_text(db.create_page(make_page("p3", "Lost", "nope"))),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(error_text(db.update_page(make_page("p1", "Moved", "nope"))),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(
        error_text(db.create_attachment(Attachment{"a2", "nope", "f", "/f", std::nullopt, 0, "c"})),
        "FOREIGN KEY constraint failed");
    EXPECT_EQ(expect_ok(db.get_page("p3")), std::nullopt);
    EXPECT_EQ(expect_ok(db.get_page("p1"))->title, "In w1");

    // Deleting the workspace nulls its pages' workspace and touches nothing else.
    expect_ok(db.delete_workspace("w1"));
    const auto p1 = expect_ok(db.get_page("p1"));
    ASSERT_TRUE(p1.has_value());
    EXPECT_EQ(p1->workspace_id, std::nullopt);
    EXPECT_EQ(p1->updated_at, "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(expect_ok(db.get_workspaces())[0].parent_id, std::optional<std::string>("w1"));
    EXPECT_TRUE(expect_ok(db.get_pages("w1")).empty());

    // Deleting the page cascades to its attachment rows but not to its sub-pages.
    expect_ok(db.delete_page("p1"));
    EXPECT_TRUE(expect_ok(db.get_attachments("p1")).empty());
    EXPECT_EQ(expect_ok(db.get_page("p2"))->parent_page_id, std::optional<std::string>("p1"));
}

TEST_F(OpenTest, RivalWriterMakesOperationWaitThenFailWithDatabaseIsLocked) {
    Database db = open_store();
    RawConnection rival(db_file());
    ASSERT_EQ(rival.exec("BEGIN EXCLUSIVE"), "");

    const auto start = std::chrono::steady_clock::now();
    auto result = db.create_workspace(make_workspace("w1"));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error_text(result), "database is locked");
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::milliseconds(15000));

    // The lock was released on failure and the connection stays usable.
    ASSERT_EQ(rival.exec("ROLLBACK"), "");
    expect_ok(db.create_workspace(make_workspace("w1")));
    EXPECT_EQ(expect_ok(db.get_workspaces()).size(), 1U);
}

// Whether this process has `file` mapped into memory.
bool mapped_into_memory(const std::filesystem::path& file) {
    const std::string wanted = std::filesystem::canonical(file).string();
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
            return true;
    }
    return false;
}

TEST_F(OpenTest, ExistingStoreIsReadThroughAMemoryMap) {
    {
        Database db = open_store();
        Page page = make_page("p1", "Title");
        page.content = std::string(200000, 'x');
        expect_ok(db.create_page(page));
    }
    // The engine takes its map size only before its first use in a process, and other tests of
    // this binary may have used it already: the check runs in a fresh run of the binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Database db = open_store();
            const bool found = expect_ok(db.search_pages("title")).size() == 1;
            const bool mapped = mapped_into_memory(db_file());
            if (!mapped)
                std::fprintf(stderr, "nothing of the store's file is mapped\n");
            std::exit(found && mapped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OpenTest, AllPagesAreSortedInMemory) {
    // 24 MiB of content, listed in order: with the engine's default the sorter would hold
    // about 2 MiB at a time and spill the rest to temporary files.
    constexpr std::size_t pages = 48;
    constexpr std::size_t content_size = 512 * 1024;
    {
        Database db = open_store();
        for (std::size_t i = 0; i < pages; ++i) {
            Page page = make_page("p" + std::to_string(i), "Title");
            page.content = std::string(content_size, static_cast<char>('a' + i % 26));
            page.position = static_cast<std::int32_t>(pages - i);
            expect_ok(db.create_page(page));
        }
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Database db = open_store();
            const sqlite3_int64 before = sqlite3_memory_used();
            (void)sqlite3_memory_highwater(1);
            const bool listed = expect_ok(db.get_pages(std::nullopt)).size() == pages;
            const sqlite3_int64 held = sqlite3_memory_highwater(0) - before;
            if (held < static_cast<sqlite3_int64>(pages * content_size))
                std::fprintf(stderr, "the sorter held %lld bytes at most\n",
                             static_cast<long long>(held));
            std::exit(listed && held >= static_cast<sqlite3_int64>(pages * content_size) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quillmarsh::testing
