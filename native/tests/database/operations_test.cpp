// The note store's operations against a real file: round trips of every record, the update
// stamps, ordering, page search with its pattern rules and limits, settings, and the statement
// rules that guard every operation.
#include "store_fixture.h"

#include "database/statement.h"
#include "system/unicode.h"

#include <thread>

namespace quillmarsh::testing {
namespace {

using OperationsTest = StoreTest;

// Collects the `id` of each record in the order given, so that a list's ordering can be checked as
// one plain vector; it takes any record type with an `id` member.
std::vector<std::string> ids_of(const auto& records) {
    std::vector<std::string> ids;
    for (const auto& record : records)
        ids.push_back(record.id);
    return ids;
}

TEST_F(OperationsTest, RecordsRoundTripEveryField) {
    Database db = open_store();
    // The parent id names no stored workspace and the create still succeeds, so a workspace's
    // parent is not checked against the table; the page below likewise names a parent page that
    // does not exist and has a negative position.
    const Workspace workspace{"w1", "Home", "🏠", "parent", 7, "c1", "u1"};
    const Page page{"p1", "Title", R"({"type":"doc"})", "w1", "p0", -4, "c2", "u2"};
    const Todo todo{"t1", "Buy milk", true, 3, "2026-12-24", {"home", "Shop"}, "c3", "u3"};
    // The size is larger than any 32-bit integer, so the round trip shows sizes are kept at 64
    // bits.
    const Attachment attachment{"a1",        "p1",          "photo.png", "/data/attachments/a1.png",
                                "image/png", 5'000'000'000, "c4"};
    expect_ok(db.create_workspace(workspace));
    expect_ok(db.create_page(page));
    expect_ok(db.create_todo(todo));
    expect_ok(db.create_attachment(attachment));

    // Comparing the JSON forms checks every field at once, including the optional ones and both
    // stamps.
    EXPECT_EQ(expect_ok(db.get_workspaces())[0].to_json(), workspace.to_json());
    EXPECT_EQ(expect_ok(db.get_page("p1"))->to_json(), page.to_json());
    EXPECT_EQ(expect_ok(db.get_todos())[0].to_json(), todo.to_json());
    EXPECT_EQ(expect_ok(db.get_attachments("p1"))[0].to_json(), attachment.to_json());
    EXPECT_EQ(expect_ok(db.get_page("missing")), std::nullopt);

    expect_ok(db.create_todo(make_todo("t0", 9)));
    EXPECT_TRUE(expect_ok(db.get_todos()).at(1).tags.empty());
    RawConnection raw(db_file());
    // Read past the store: `completed` is kept as 1 or 0, tags are joined with a comma and keep
    // their case, and no tags are stored as an empty string rather than NULL.
    EXPECT_EQ(raw.column("SELECT completed || '|' || quote(tags) FROM todos ORDER BY position"),
              (std::vector<std::string>{"1|'home,Shop'", "0|''"}));

    // Creating the same page a second time is refused by the primary key, not merged into the
    // stored row.
    EXPECT_EQ(error_text(db.create_page(page)), "UNIQUE constraint failed: pages.id");
}

TEST_F(OperationsTest, UpdatesWriteFieldsAndStampUpdatedAtOnly) {
    Database db = open_store();
    expect_ok(db.create_workspace(make_workspace("w1")));
    expect_ok(db.create_page(make_page("p1", "Old")));
    expect_ok(db.create_todo(make_todo("t1")));

    // The commands pass empty timestamps in updated records; the stored creation time stays.
    expect_ok(db.update_workspace(Workspace{"w1", "New", "i", "w0", 5, "", ""}));
    // Same title and all-null optional fields: the row's values may not change, yet `updated_at`
    // is still stamped, as checked further down.
    expect_ok(
        db.update_page(Page{"p1", "Old", std::nullopt, std::nullopt, std::nullopt, 0, "", ""}));
    expect_ok(db.update_todo(Todo{"t1", "Done", true, 2, "2027-01-01", {"a", "b"}, "", ""}));
    // Unknown ids succeed and change nothing.
    expect_ok(db.update_page(make_page("ghost", "Nobody")));
    expect_ok(db.update_todo(make_todo("ghost")));
    expect_ok(db.update_workspace(make_workspace("ghost")));

    const auto workspace = expect_ok(db.get_workspaces()).at(0);
    EXPECT_EQ(workspace.name, "New");
    EXPECT_EQ(workspace.icon, std::optional<std::string>("i"));
    EXPECT_EQ(workspace.parent_id, std::optional<std::string>("w0"));
    EXPECT_EQ(workspace.position, 5);
    // The creation stamp is the fixture's fixed one, not the empty string the update passed.
    EXPECT_EQ(workspace.created_at, "2026-01-01T00:00:00+00:00");
    // Stamps compare as text, so this shows the stored stamp came from the clock rather than from
    // the empty value passed in.
    EXPECT_GT(workspace.updated_at, "2026-12-01");
    EXPECT_TRUE(workspace.updated_at.ends_with("+00:00"));

    const auto page = expect_ok(db.get_pages(std::nullopt));
    ASSERT_EQ(page.size(), 1U);
    EXPECT_EQ(page[0].created_at, "2026-01-01T00:00:00+00:00");
    EXPECT_NE(page[0].updated_at, "2026-01-01T00:00:00+00:00") << "stamped even with no change";

    const auto todo = expect_ok(db.get_todos()).at(0);
    // The stored `updated_at` is copied into the expected record because it depends on the clock;
    // every other field must match exactly.
    EXPECT_EQ(todo.to_json(), (Todo{"t1",
                                    "Done",
                                    true,
                                    2,
                                    "2027-01-01",
                                    {"a", "b"},
                                    "2026-01-01T00:00:00+00:00",
                                    todo.updated_at}
                                   .to_json()));
    // Updating the unknown id "ghost" added no row, so updates never insert.
    EXPECT_EQ(expect_ok(db.get_todos()).size(), 1U);
}

TEST_F(OperationsTest, DeletesOfUnknownIdsSucceed) {
    Database db = open_store();
    expect_ok(db.delete_workspace("nope"));
    expect_ok(db.delete_page("nope"));
    expect_ok(db.delete_todo("nope"));
    expect_ok(db.delete_attachment("nope"));

    expect_ok(db.create_page(make_page("p1", "t")));
    expect_ok(db.create_attachment(Attachment{"a1", "p1", "f", "/f", std::nullopt, 1, "c"}));
    expect_ok(db.create_attachment(Attachment{"a2", "p1", "g", "/g", std::nullopt, 2, "c"}));
    // Deleting one attachment leaves its sibling on the same page.
    expect_ok(db.delete_attachment("a1"));
    EXPECT_EQ(ids_of(expect_ok(db.get_attachments("p1"))), std::vector<std::string>{"a2"});
    expect_ok(db.create_todo(make_todo("t1")));
    expect_ok(db.delete_todo("t1"));
    EXPECT_TRUE(expect_ok(db.get_todos()).empty());
}

TEST_F(OperationsTest, ListsOrderByPositionWithTiesInInsertionOrder) {
    Database db = open_store();
    expect_ok(db.create_workspace(make_workspace("w1")));
    // Three ties at position 0 are inserted as z, a, c; expected order is m (-1), then the ties in
    // insertion order, then b (2).
    for (const auto& [id, position] : std::vector<std::pair<std::string, int>>{
             {"z", 0}, {"b", 2}, {"a", 0}, {"m", -1}, {"c", 0}}) {
        // Only page b has no workspace: it is missing from the "w1" listing, while a null filter
        // lists every page.
        expect_ok(db.create_page(make_page(
            id, id, id == "b" ? std::nullopt : std::optional<std::string>("w1"), position)));
        expect_ok(db.create_todo(make_todo(id, position)));
        expect_ok(db.create_workspace(make_workspace("w-" + id, position)));
    }
    EXPECT_EQ(ids_of(expect_ok(db.get_pages(std::nullopt))),
              (std::vector<std::string>{"m", "z", "a", "c", "b"}));
    EXPECT_EQ(ids_of(expect_ok(db.get_pages("w1"))),
              (std::vector<std::string>{"m", "z", "a", "c"}));
    EXPECT_TRUE(expect_ok(db.get_pages("unknown")).empty());
    EXPECT_EQ(ids_of(expect_ok(db.get_todos())),
              (std::vector<std::string>{"m", "z", "a", "c", "b"}));
    // w1 was inserted before the loop and sorts among the position-0 ties ahead of w-z.
    EXPECT_EQ(ids_of(expect_ok(db.get_workspaces())),
              (std::vector<std::string>{"w-m", "w1", "w-z", "w-a", "w-c", "w-b"}));
}

TEST_F(OperationsTest, SettingsAddReplaceAndList) {
    Database db = open_store();
    // A fresh store holds only the theme row written on first start.
    EXPECT_EQ(expect_ok(db.get_all_settings()).size(), 1U);
    EXPECT_EQ(to_json(expect_ok(db.get_all_settings())), R"([{"key":"theme","value":"system"}])");
    EXPECT_EQ(expect_ok(db.get_setting("backup_dir")), std::nullopt);
    expect_ok(db.set_setting("backup_dir", "/a"));
    // A second set of the same key replaces the value, so the count below stays at three: theme,
    // backup_dir and empty.
    expect_ok(db.set_setting("backup_dir", "/b"));
    expect_ok(db.set_setting("empty", ""));
    EXPECT_EQ(expect_ok(db.get_setting("backup_dir")), std::optional<std::string>("/b"));
    // An empty value is stored and read back as an empty string, distinct from a missing key.
    EXPECT_EQ(expect_ok(db.get_setting("empty")), std::optional<std::string>(""));
    EXPECT_EQ(expect_ok(db.get_all_settings()).size(), 3U);
}

class SearchTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The store is held in an optional so it can be built only after `StoreTest::SetUp` has
        // prepared the directory.
        m_db.emplace(open_store());
        // Created oldest first, each updated later so `updated_at` orders them: newest last.
        add("plain", "Shopping list",
            R"({"type":"doc","content":[{"type":"text","text":"milk"}]})");
        add("mixed", "xAbCx notes", std::nullopt);
        add("upper-foreign", "Ärger ÉTÉ Ωmega", std::nullopt);
        add("lower-foreign", "ärger été ωmega", std::nullopt);
        add("dotted", "i̇stanbul", std::nullopt); // "i" U+0307, what U+0130 lower-cases to
        add("sigma", "οδος σας", std::nullopt);  // final sigmas at word ends
        add("empty", "", std::nullopt);
        add("symbols", R"(50% "off"_now \path)", R"({"type":"doc","text":"quote \" here"})");
    }

    void add(const std::string& id, const std::string& title, std::optional<std::string> content) {
        expect_ok(db().create_page(
            Page{id, title, std::move(content), std::nullopt, std::nullopt, 0, "c", "u"}));
        // The clock's nanoseconds make each stamp later than the one before.
        expect_ok(db().update_page(*expect_ok(db().get_page(id))));
        // Inserting at the front keeps the list newest first, the order in which search returns
        // its matches.
        m_order.insert(m_order.begin(), id);
    }

    Database& db() { return *m_db; }
    [[nodiscard]] const std::vector<std::string>& newest_first() const { return m_order; }

private:
    std::optional<Database> m_db;
    std::vector<std::string> m_order;
};

TEST_F(SearchTest, MatchesLowerCasedQueryAgainstTitleAndContent) {
    struct Case {
        std::string query;
        std::vector<std::string> ids;
    };
    const std::vector<std::string> all = newest_first();
    std::vector<std::string> non_empty = all;
    // "_" needs at least one character, so the page with an empty title and no content is the only
    // one it misses.
    std::erase(non_empty, "empty");
    // The query works as a LIKE pattern: "%" and "_" stay wildcards, there is no escape character,
    // ASCII letters match either case, and content is searched as its raw stored text, JSON keys
    // included.
    const std::vector<Case> cases = {
        {"", all},
        {"%", all},
        {"_", non_empty},
        {"ABC", {"mixed"}},
        {"abc", {"mixed"}},
        {"MILK", {"plain"}},
        {"type", {"symbols", "plain"}}, // structure words of the stored document
        {"ÄRGER", {"lower-foreign"}},   // stored capitals outside ASCII are not folded
        {"Été", {"lower-foreign"}},
        {"ΩMEGA", {"lower-foreign"}},
        {"İSTANBUL", {"dotted"}}, // U+0130 maps to "i" U+0307
        {"ΟΔΟΣ ΣΑΣ", {"sigma"}},  // final sigma where a word ends, σ elsewhere
        {"50%_", {"symbols"}},
        {"\\path", {"symbols"}},  // a backslash is an ordinary character
        {"\"off\"", {"symbols"}}, // a typed quote is found in the title
        {"quote \" here", {}},    // ...not in content, where it is stored escaped
        {" shopping", {}},        // no trimming
        {"nowhere", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids_of(expect_ok(db().search_pages(c.query))), c.ids) << c.query;
}

// Σ becomes ς only at a word's end after a letter, even before a full stop; a lone Σ or one inside
// a word becomes σ. "İ" grows from two bytes to three.
TEST(UnicodeLowerCase, FullMappingWithFinalSigma) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"ABC xyz", "abc xyz"}, {"İ", "i\xCC\x87"}, {"ΟΔΟΣ", "οδος"},
        {"ΟΔΟΣ.", "οδος."}, {"ΣΑ", "σα"},           {"Σ", "σ"},         {"ẞ ß", "ß ß"},
        {"ÀÉÎ", "àéî"},     {"ＡＢ", "ａｂ"},
    };
    for (const auto& [upper, lower] : cases)
        EXPECT_EQ(unicode::to_lower(upper), lower) << upper;
}

TEST_F(OperationsTest, LikePatternLimitIsFiftyThousandBytes) {
    Database db = open_store();
    // With no row to compare against, even an over-long pattern is never checked and the search
    // succeeds.
    EXPECT_TRUE(expect_ok(db.search_pages(std::string(49'999, 'a'))).empty())
        << "no row, no comparison";
    expect_ok(db.create_page(make_page("p1", "t")));
    // 49,998 bytes pass and 49,999 fail, so the pattern the engine sees is two bytes longer than
    // the lower-cased query and 50,000 bytes is the most allowed.
    EXPECT_TRUE(db.search_pages(std::string(49'998, 'a')).is_ok());
    EXPECT_EQ(error_text(db.search_pages(std::string(49'999, 'a'))),
              "LIKE or GLOB pattern too complex");
    // The limit counts bytes of the lower-cased query: 24,999 "É" become 49,998 bytes of "é".
    std::string accented;
    for (int i = 0; i < 24'999; ++i)
        accented += "É";
    EXPECT_TRUE(db.search_pages(accented).is_ok());
    // One more byte makes 49,999 bytes after lower-casing, the same length refused above.
    EXPECT_EQ(error_text(db.search_pages(accented + "a")), "LIKE or GLOB pattern too complex");
    // The connection is fine afterwards.
    EXPECT_EQ(expect_ok(db.search_pages("t")).size(), 1U);
}

TEST_F(OperationsTest, OperationsFromManyThreadsAreSerialised) {
    Database db = open_store();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The one store is shared by reference across four threads; each thread's ids carry its
        // number, so all 4 × 50 = 200 pages are distinct and every call is expected to succeed.
        threads.emplace_back([&db, t] {
            for (int i = 0; i < 50; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_TRUE(db.create_page(make_page(id, id)).is_ok());
                EXPECT_TRUE(db.get_pages(std::nullopt).is_ok());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(expect_ok(db.get_pages(std::nullopt)).size(), 200U);
}

// Runs the statement helpers directly on a raw handle, apart from `Database`, so the rules are
// checked on their own; `error_text` gives "<no error>" for a success.
TEST_F(OperationsTest, StatementRulesGuardEveryCall) {
    RawConnection raw(db_file());
    sqlite3* handle = raw.handle();
    // Row mapper that reads column 0 as a 32-bit integer.
    const auto one = [](const Row& row) { return row.int32(0); };
    struct Case {
        std::string name;
        std::function<std::string()> run;
        std::string message;
    };
    // The needed count follows the highest parameter number, so ?1 written three times needs one
    // value; trailing white space is not a second statement; `execute` refuses a statement that
    // yields a row.
    const std::vector<Case> cases = {
        {"too few values", [&] { return error_text(query_all(handle, "SELECT ?1, ?2", {1}, one)); },
         "Wrong number of parameters passed to query. Got 1, needed 2"},
        {"too many values", [&] { return error_text(execute(handle, "CREATE TABLE t (a)", {1})); },
         "Wrong number of parameters passed to query. Got 1, needed 0"},
        {"a parameter written twice counts once",
         [&] { return error_text(query_all(handle, "SELECT ?1 WHERE ?1 = ?1", {7}, one)); },
         "<no error>"},
        {"second statement", [&] { return error_text(execute(handle, "SELECT 1; SELECT 2")); },
         "Multiple statements provided"},
        {"trailing white space",
         [&] { return error_text(query_all(handle, "SELECT 1 \n\t ", {}, one)); }, "<no error>"},
        {"write that returns a row", [&] { return error_text(execute(handle, "SELECT 1")); },
         "Execute returned results - did you mean to call query?"},
        {"read past the last column",
         [&] {
             return error_text(
                 query_all(handle, "SELECT 1", {}, [](const Row& row) { return row.int32(3); }));
         },
         "Invalid column index: 3"},
        {"engine refusal", [&] { return error_text(execute(handle, "SELEC 1")); },
         "near \"SELEC\": syntax error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.run(), c.message) << c.name;
    // A failure that the engine gave no message for.
    const Error wordless = store_error::engine_failure(SQLITE_BUSY, nullptr);
    EXPECT_EQ(wordless.kind(), Error::Kind::Engine);
    EXPECT_EQ(wordless.code(), SQLITE_BUSY);
    // With no message, the text is built from the code and the engine's usual wording for that
    // code.
    EXPECT_EQ(wordless.message(), "Error code 5: database is locked");
    // A message that is supplied is used as it stands, with no code in front.
    EXPECT_EQ(store_error::engine_failure(SQLITE_CORRUPT, "file is not a database").message(),
              "file is not a database");
    EXPECT_EQ(store_error::query_returned_no_rows().message(), "Query returned no rows");
}

} // namespace
} // namespace quillmarsh::testing
