// Record commands through the dispatcher: identifiers, times, to-do positions, tag clean-up
// and the clearing of optional fields by updates.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/identifiers.h"

namespace quillmarsh::testing {
namespace {

using nlohmann::json;

// Fixture for the record commands, plus a way to place to-dos at chosen positions without going
// through the create command.
class RecordCommandsTest : public CommandFixture {
protected:
    void store_todo_at(std::int32_t position) {
        std::string id = "todo-" + std::to_string(position);
        ASSERT_TRUE(db().create_todo({id, "t", false, position, std::nullopt, {}, "x", "x"}));
    }
};

// Each of 200 identifiers must have the version-4 form: the third group starts with 4 and the
// fourth with 8, 9, a or b. A set size of 200 shows that none repeated within the sweep.
TEST(Identifiers, AreVersionFourUuidsInLowerCase) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = new_identifier();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// A create replies with the record as stored, so a later get returns the same JSON. A fresh record
// has equal created and updated times and position 0, and a 36-character id.
TEST_F(RecordCommandsTest, CreatesReturnWhatTheyStored) {
    json first = ok("create_page", R"({"title":"A"})");
    json second = ok("create_page", R"({"title":"B","content":"{\"type\":\"doc\"}"})");
    EXPECT_NE(first["id"], second["id"]);
    EXPECT_EQ(first["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(first["created_at"], first["updated_at"]);
    EXPECT_EQ(first["position"], 0);
    EXPECT_TRUE(first["content"].is_null());
    EXPECT_EQ(ok("get_page", json({{"id", second["id"]}}).dump()), second);

    json workspace = ok("create_workspace", R"({"name":"W","icon":"📁"})");
    EXPECT_EQ(workspace["position"], 0);
    EXPECT_EQ(workspace["icon"], "📁");
    EXPECT_TRUE(workspace["parent_id"].is_null());
    EXPECT_EQ(workspace["created_at"], workspace["updated_at"]);
    EXPECT_EQ(ok("get_workspaces"), json::array({workspace}));

    json todo = ok("create_todo", R"({"title":"T","dueDate":"2025-02-03"})");
    EXPECT_EQ(todo["completed"], false);
    EXPECT_EQ(todo["due_date"], "2025-02-03");
    EXPECT_EQ(todo["created_at"], todo["updated_at"]);
}

// Trace: the first to-do gets 0 and is then deleted. With 3, 7 and -2 stored, the largest is 7, so
// the next gets 8; that one counts too, so the one after gets 9. Once 2147483647 is stored, one
// past it is expected as -2147483648: the position wraps in 32 bits instead of failing.
TEST_F(RecordCommandsTest, NewTodoGoesAfterTheLargestPosition) {
    EXPECT_EQ(ok("create_todo", R"({"title":"first"})")["position"], 0);
    ASSERT_TRUE(db().delete_todo(ok("get_todos")[0]["id"].get<std::string>()));

    store_todo_at(3);
    store_todo_at(7);
    store_todo_at(-2);
    EXPECT_EQ(ok("create_todo", R"({"title":"next"})")["position"], 8);
    EXPECT_EQ(ok("create_todo", R"({"title":"after"})")["position"], 9);

    store_todo_at(2147483647);
    EXPECT_EQ(ok("create_todo", R"({"title":"wraps"})")["position"], -2147483648LL);
}

// Blanks are trimmed, the ideographic space U+3000 included, and tags left empty are dropped.
// Case, order and duplicates stay as given.
TEST_F(RecordCommandsTest, TagsAreCleanedAndStoredJoined) {
    json todo = ok("create_todo", R"({"title":"T","tags":[" work ",""," \u3000 ","Home","work"]})");
    EXPECT_EQ(todo["tags"], json::array({"work", "Home", "work"}));
    EXPECT_EQ(ok("get_todos")[0]["tags"], todo["tags"]);

    // A comma inside a tag survives the clean-up but not the round trip through the store.
    json comma = ok("create_todo", R"({"title":"C","tags":["a,b"]})");
    EXPECT_EQ(comma["tags"], json::array({"a,b"}));
    for (const json& stored : ok("get_todos")) {
        if (stored["id"] == comma["id"]) {
            EXPECT_EQ(stored["tags"], json::array({"a", "b"}));
        }
    }
}

// An update replaces the whole record. Optional fields left out of it come back null or as an
// empty tag list, while created_at keeps its first value.
TEST_F(RecordCommandsTest, UpdatesClearOptionalFieldsLeftOut) {
    json todo = ok("create_todo", R"({"title":"T","dueDate":"2025-01-01","tags":["x"]})");
    std::string id = todo["id"];
    EXPECT_TRUE(ok("update_todo",
                   json({{"id", id}, {"title", "T2"}, {"completed", true}, {"position", 4}}).dump())
                    .is_null());
    json stored = ok("get_todos")[0];
    EXPECT_EQ(stored["title"], "T2");
    EXPECT_EQ(stored["completed"], true);
    EXPECT_EQ(stored["position"], 4);
    EXPECT_TRUE(stored["due_date"].is_null());
    EXPECT_EQ(stored["tags"], json::array());
    EXPECT_EQ(stored["created_at"], todo["created_at"]);

    json page = ok("create_page", R"({"title":"P","content":"body"})");
    ok("update_page", json({{"id", page["id"]}, {"title", "P"}, {"position", 1}}).dump());
    json reread = ok("get_page", json({{"id", page["id"]}}).dump());
    EXPECT_TRUE(reread["content"].is_null());
    EXPECT_EQ(reread["created_at"], page["created_at"]);

    json workspace = ok("create_workspace", R"({"name":"W","icon":"i","parentId":"p"})");
    ok("update_workspace", json({{"id", workspace["id"]}, {"name", "W"}, {"position", 0}}).dump());
    json listed = ok("get_workspaces")[0];
    EXPECT_TRUE(listed["icon"].is_null());
    EXPECT_TRUE(listed["parent_id"].is_null());

    // An update of an id that names nothing succeeds and adds nothing.
    EXPECT_TRUE(ok("update_page", R"({"id":"nothing","title":"x","position":0})").is_null());
    // Only the page made above exists, so a count of 1 shows that the update of an unknown id
    // inserted nothing.
    EXPECT_EQ(ok("get_pages").size(), 1u);
}

// The store's own message reaches the caller unchanged, and the failed create leaves no page
// behind.
TEST_F(RecordCommandsTest, StoreFailuresPassThroughUnchanged) {
    EXPECT_EQ(error("create_page", R"({"title":"x","workspaceId":"no such workspace"})"),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(ok("get_pages"), json::array());
    std::string id = ok("create_page", R"({"title":"x"})")["id"];
    EXPECT_EQ(
        error("update_page",
              json({{"id", id}, {"title", "x"}, {"workspaceId", "none"}, {"position", 0}}).dump()),
        "FOREIGN KEY constraint failed");
}

// "theme" reads "system" before anything is set, and an unknown key reads null. An empty backup
// folder stays distinct from an unset one. The setting "backup_dir" is what get_backup_dir reads.
TEST_F(RecordCommandsTest, SettingsAndBackupFolder) {
    EXPECT_EQ(ok("get_setting", R"({"key":"theme"})"), "system");
    EXPECT_TRUE(ok("get_setting", R"({"key":"never"})").is_null());
    EXPECT_TRUE(ok("get_backup_dir").is_null());
    ok("set_backup_dir", R"({"backupDir":""})");
    EXPECT_EQ(ok("get_backup_dir"), "");
    ok("set_setting", R"({"key":"backup_dir","value":"/b"})");
    EXPECT_EQ(ok("get_backup_dir"), "/b");
    ok("set_setting", R"({"key":"theme","value":"dark"})");
    EXPECT_EQ(ok("get_all_settings"),
              json::parse(R"([{"key":"backup_dir","value":"/b"},{"key":"theme","value":"dark"}])"));
}

// Search ignores case, so "GARDEN" finds "Garden notes". The bytes 104 and 105 are "h" and "i" in
// ASCII. After the row is deleted, its file can still be read at the saved path.
TEST_F(RecordCommandsTest, SearchAndAttachmentRows) {
    std::string id = ok("create_page", R"({"title":"Garden notes"})")["id"];
    ok("create_page", R"({"title":"Other"})");
    json found = ok("search_pages", R"({"query":"GARDEN"})");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["id"], id);

    json saved = ok("save_attachment",
                    json({{"pageId", id}, {"filename", "a.txt"}, {"data", {104, 105}}}).dump());
    EXPECT_EQ(ok("get_attachments", json({{"pageId", id}}).dump()), json::array({saved}));
    ok("delete_attachment", json({{"id", saved["id"]}}).dump());
    EXPECT_EQ(ok("get_attachments", json({{"pageId", id}}).dump()), json::array());
    EXPECT_EQ(read_text(saved["filepath"].get<std::string>()), "hi");
}

} // namespace
} // namespace quillmarsh::testing
