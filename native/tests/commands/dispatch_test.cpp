// The dispatcher's protocol: which names it knows, how each argument kind reads the page's
// JSON, which argument a rejection names, and how results are written. One table of calls
// against a small store with fixed records, so every expected reply can be written out whole.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/dispatch.h"
#include "database/database.h"
#include "database/records.h"

namespace quillmarsh::testing {
namespace {

// The exact text that get_page and get_pages give for the p1 record stored in SetUp. Keys come in
// the record's order and absent optional fields are written as null, so comparing whole bodies
// also checks field order and the spelling of null.
constexpr const char* page1_json =
    R"({"id":"p1","title":"One","content":null,"workspace_id":"w1","parent_page_id":null,"position":0,"created_at":"2025-01-01T00:00:00+00:00","updated_at":"2025-01-01T00:00:00+00:00"})";
// p2 differs from p1 in carrying content "{}" and no workspace, so filtering on workspace w1 keeps
// p1 only.
constexpr const char* page2_json =
    R"({"id":"p2","title":"Two","content":"{}","workspace_id":null,"parent_page_id":null,"position":0,"created_at":"2025-01-02T00:00:00+00:00","updated_at":"2025-01-02T00:00:00+00:00"})";

// The whole unfiltered get_pages body: compact, with no spaces after the commas, and p1 before p2,
// so the reply must keep that order and that form.
std::string both_pages() {
    return std::string("[") + page1_json + "," + page2_json + "]";
}
// The get_pages body when the filter is workspace w1.
std::string first_page() {
    return std::string("[") + page1_json + "]";
}

// How run judges a reply. Ok and Rejected compare the whole body. OkContaining looks for a
// substring, for replies that hold generated ids and stamps. RejectedStarting compares a prefix,
// for messages whose tail is a parser's text. NotFound requires dispatch to return false and never
// call back.
enum class Expect { Ok, OkContaining, Rejected, RejectedStarting, NotFound };

// One call and its expected outcome. command stays a C string so that names holding odd bytes or
// spaces can be written inline.
struct Case {
    const char* command;
    std::string args;
    Expect expect;
    std::string text; // the whole reply body, or the part named by `expect`
    // Only the raw-payload cases override this; every other call carries its args as JSON text.
    CommandArgs::Kind kind = CommandArgs::Kind::Json;
};

class DispatchTest : public CommandFixture {
protected:
    // Stores one workspace and two pages with fixed ids and stamps, so every read reply can be
    // written out in full. ASSERT_TRUE ends the test if any insert fails.
    void SetUp() override {
        CommandFixture::SetUp();
        ASSERT_TRUE(
            db().create_workspace({"w1", "Work", std::nullopt, std::nullopt, 0,
                                   "2025-01-01T00:00:00+00:00", "2025-01-01T00:00:00+00:00"}));
        ASSERT_TRUE(db().create_page({"p1", "One", std::nullopt, "w1", std::nullopt, 0,
                                      "2025-01-01T00:00:00+00:00", "2025-01-01T00:00:00+00:00"}));
        ASSERT_TRUE(db().create_page({"p2", "Two", "{}", std::nullopt, std::nullopt, 0,
                                      "2025-01-02T00:00:00+00:00", "2025-01-02T00:00:00+00:00"}));
    }

    // Runs each case against the same store in table order, so earlier writes are visible to later
    // cases. SCOPED_TRACE labels any failure with the command and its args.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + c.args);
            CommandArgs args{c.kind, c.args};
            int replies = 0;
            CommandReply reply;
            // The callback counts calls and keeps the last reply. This lets the checks below
            // require exactly one reply from a known command.
            bool known = dispatch_command(c.command, args, m_context, [&](CommandReply r) {
                ++replies;
                reply = std::move(r);
            });
            // An unknown command must report false and must not call back; there is no body to
            // check.
            if (c.expect == Expect::NotFound) {
                EXPECT_FALSE(known);
                EXPECT_EQ(replies, 0);
                continue;
            }
            // A fatal assertion inside this helper returns from run, so once it fails the
            // remaining cases of the table are not checked.
            ASSERT_TRUE(known);
            ASSERT_EQ(replies, 1);
            switch (c.expect) {
            case Expect::Ok:
                EXPECT_TRUE(reply.ok);
                EXPECT_EQ(reply.body, c.text);
                break;
            case Expect::OkContaining:
                EXPECT_TRUE(reply.ok);
                EXPECT_NE(reply.body.find(c.text), std::string::npos) << reply.body;
                break;
            case Expect::Rejected:
                EXPECT_FALSE(reply.ok);
                EXPECT_EQ(reply.body, c.text);
                break;
            case Expect::RejectedStarting:
                EXPECT_FALSE(reply.ok);
                // If the body is shorter than the expected prefix, substr returns the whole body,
                // which then differs from the prefix and fails.
                EXPECT_EQ(reply.body.substr(0, c.text.size()), c.text);
                break;
            // Already handled before the switch; listed so that every enumerator is covered.
            case Expect::NotFound:
                break;
            }
        }
    }
};

// Names are compared byte for byte: a change of letter case, a leading or trailing space, a prefix
// of a known name, the empty name and a plugin-style name are all unknown, and an unknown name
// gets no reply at all.
TEST_F(DispatchTest, NamesMatchByteForByte) {
    run({
        {"get_pages", "{}", Expect::Ok, both_pages()},
        {"Get_pages", "{}", Expect::NotFound, ""},
        {"GET_PAGES", "{}", Expect::NotFound, ""},
        {"get_pages ", "{}", Expect::NotFound, ""},
        {" get_pages", "{}", Expect::NotFound, ""},
        {"get_page", "{\"id\":\"p1\"}", Expect::Ok, page1_json},
        {"get_", "{}", Expect::NotFound, ""},
        {"", "{}", Expect::NotFound, ""},
        {"plugin:fs|read_file", "{}", Expect::NotFound, ""},
    });
    // The message wraps the name in backticks as given.
    EXPECT_EQ(command_not_found_message("Get_pages"), "Command `Get_pages` not found");
    // The text stays valid UTF-8 whatever bytes the name held.
    EXPECT_EQ(command_not_found_message("get\xff"), "Command `get\xef\xbf\xbd` not found");
}

// Optional string arguments are read only under their exact camel-case key. A key in another case
// or in snake case counts as absent, so get_pages then returns both pages. A wrong JSON type is
// refused, with the rejection naming the argument and the command.
TEST_F(DispatchTest, OptionalArgumentsAndKeys) {
    run({
        // Absent, null and a key in another letter case all mean "no workspace": every page.
        {"get_pages", "{}", Expect::Ok, both_pages()},
        {"get_pages", R"({"workspaceId":null})", Expect::Ok, both_pages()},
        {"get_pages", R"({"workspaceid":"w1"})", Expect::Ok, both_pages()},
        {"get_pages", R"({"workspace_id":"w1"})", Expect::Ok, both_pages()},
        {"get_pages", R"({"workspaceId":"w1"})", Expect::Ok, first_page()},
        // No arguments at all, or arguments that are not an object: no key is present.
        {"get_pages", "", Expect::Ok, both_pages()},
        {"get_pages", "[\"w1\"]", Expect::Ok, both_pages()},
        {"get_pages", "null", Expect::Ok, both_pages()},
        // Keys the command does not read are ignored, an injected name included; a repeated
        // key keeps its last value.
        {"get_pages", R"({"db":5,"appHandle":"x","other":[1]})", Expect::Ok, both_pages()},
        {"get_pages", R"({"workspaceId":"nope","workspaceId":"w1"})", Expect::Ok, first_page()},
        {"get_pages", R"({"workspaceId":5})", Expect::Rejected,
         "Invalid argument `workspaceId` of command `get_pages`: invalid type: integer `5`, "
         "expected a string or null"},
        {"create_page", R"({"title":null})", Expect::Rejected,
         "Invalid argument `title` of command `create_page`: invalid type: null, expected a "
         "string"},
        {"create_page", "{}", Expect::Rejected,
         "Invalid argument `title` of command `create_page`: the required key is missing"},
        {"create_page", R"({"Title":"x"})", Expect::Rejected,
         "Invalid argument `title` of command `create_page`: the required key is missing"},
        {"create_page", R"({"title":""})", Expect::OkContaining, R"("title":"")"},
        {"create_page", R"({"title":"caf\u00e9 \"q\"\n"})", Expect::OkContaining,
         R"("title":"café \"q\"\n")"},
        {"get_page", R"({"id":"missing"})", Expect::Ok, "null"},
        {"delete_page", R"({"id":"missing"})", Expect::Ok, "null"},
    });
    // The rejected create stored nothing: only the page with the empty title and the one
    // with the escaped title were added.
    EXPECT_EQ(ok("get_pages").size(), 4u);
}

// 32-bit integers accept only JSON integers from -2147483648 to 2147483647, so 2147483648 is one
// past the top. Numbers written with a fraction or exponent are refused even when their value is
// whole (1.0, 1e3), while -0 is accepted. The messages quote the number exactly as written.
TEST_F(DispatchTest, IntegersBooleansAndLists) {
    // Each case appends a position value and the closing brace to an update_page call on p1 that
    // keeps its title.
    const std::string page = R"({"id":"p1","title":"One","position":)";
    const std::string todo = R"({"id":"t","title":"T","position":0,"completed":)";
    // The rejected cases below share this prefix, which names the argument and the command.
    const std::string rejected_position = "Invalid argument `position` of command `update_page`: ";
    // The accepted writes run in table order: -2147483648, then 2147483647, then -0. p1 therefore
    // ends at position 0, which the check after the table reads back.
    run({
        {"update_page", page + "1.5}", Expect::Rejected,
         rejected_position + "invalid type: floating point `1.5`, expected a 32-bit integer"},
        {"update_page", page + "1.0}", Expect::Rejected,
         rejected_position + "invalid type: floating point `1.0`, expected a 32-bit integer"},
        {"update_page", page + "1e3}", Expect::Rejected,
         rejected_position + "invalid type: floating point `1e3`, expected a 32-bit integer"},
        {"update_page", page + "2147483648}", Expect::Rejected,
         rejected_position + "invalid value: integer `2147483648`, expected a 32-bit integer"},
        {"update_page", page + "-2147483649}", Expect::Rejected,
         rejected_position + "invalid value: integer `-2147483649`, expected a 32-bit integer"},
        {"update_page", page + "99999999999999999999}", Expect::Rejected,
         rejected_position +
             "invalid value: integer `99999999999999999999`, expected a 32-bit integer"},
        {"update_page", page + "\"3\"}", Expect::Rejected,
         rejected_position + "invalid type: string \"3\", expected a 32-bit integer"},
        {"update_page", page + "null}", Expect::Rejected,
         rejected_position + "invalid type: null, expected a 32-bit integer"},
        {"update_page", page + "-2147483648}", Expect::Ok, "null"},
        {"update_page", page + "2147483647}", Expect::Ok, "null"},
        {"update_page", page + "-0}", Expect::Ok, "null"},
        {"update_todo", todo + "1}", Expect::Rejected,
         "Invalid argument `completed` of command `update_todo`: invalid type: integer `1`, "
         "expected a boolean"},
        {"update_todo", todo + "\"true\"}", Expect::Rejected,
         "Invalid argument `completed` of command `update_todo`: invalid type: string \"true\", "
         "expected a boolean"},
        {"update_todo", todo + "true}", Expect::Ok, "null"},
        {"create_todo", R"({"title":"a"})", Expect::OkContaining, R"("tags":[])"},
        {"create_todo", R"({"title":"b","tags":null})", Expect::OkContaining, R"("tags":[])"},
        {"create_todo", R"({"title":"c","tags":[]})", Expect::OkContaining, R"("tags":[])"},
        {"create_todo", R"({"title":"d","tags":["x",1]})", Expect::Rejected,
         "Invalid argument `tags` of command `create_todo`: invalid type: integer `1` at position "
         "1, expected a string"},
        {"create_todo", R"({"title":"e","tags":"x"})", Expect::Rejected,
         "Invalid argument `tags` of command `create_todo`: invalid type: string \"x\", expected a "
         "list of strings or null"},
    });
    // The position written last is the one stored.
    EXPECT_EQ(ok("get_page", R"({"id":"p1"})")["position"], 0);
}

// Every element of a byte list must be a JSON integer from 0 to 255. A bad element is reported by
// its zero-based position, so [0,-1] names position 1. A string or null in place of the list is
// refused as a whole.
TEST_F(DispatchTest, ByteLists) {
    // Each case appends a data value and the closing brace to a save for page p1.
    const std::string save = R"({"pageId":"p1","filename":"f.bin","data":)";
    const std::string rejected = "Invalid argument `data` of command `save_attachment`: ";
    run({
        {"save_attachment", save + "[256]}", Expect::Rejected,
         rejected +
             "invalid value: integer `256` at position 0, expected an integer from 0 to 255"},
        {"save_attachment", save + "[0,-1]}", Expect::Rejected,
         rejected + "invalid value: integer `-1` at position 1, expected an integer from 0 to 255"},
        {"save_attachment", save + "[1.0]}", Expect::Rejected,
         rejected +
             "invalid type: floating point `1.0` at position 0, expected an integer from 0 to 255"},
        {"save_attachment", save + "[\"1\"]}", Expect::Rejected,
         rejected + "invalid type: string \"1\" at position 0, expected an integer from 0 to 255"},
        {"save_attachment", save + "\"aGVsbG8=\"}", Expect::Rejected,
         rejected + "invalid type: string \"aGVsbG8=\", expected a list of byte values (integers "
                    "from 0 to 255)"},
        {"save_attachment", save + "null}", Expect::Rejected,
         rejected + "invalid type: null, expected a list of byte values (integers from 0 to 255)"},
        {"save_attachment", save + "[]}", Expect::OkContaining, R"("size":0)"},
        {"save_attachment", save + "[0,127,255]}", Expect::OkContaining, R"("size":3)"},
    });
    // Only the two accepted calls wrote files.
    std::size_t files = 0;
    // Counts the entries in the attachments folder. Only [] and [0,127,255] were accepted, so two
    // files are expected. The entry itself is not used, only counted.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(attachments_dir()))
        ++files;
    EXPECT_EQ(files, 2u);
}

// Arguments are decoded in their declared order and the first failure is the one named. In
// update_page, a bad id wins over the bad title and position after it. In save_attachment, the
// missing pageId is named before the bad byte in data.
TEST_F(DispatchTest, FirstWrongArgumentIsNamed) {
    run({
        {"update_page", R"({"id":5,"title":null,"position":1.5})", Expect::RejectedStarting,
         "Invalid argument `id` of command `update_page`"},
        {"update_page", R"({"id":"p1","title":null,"position":1.5})", Expect::RejectedStarting,
         "Invalid argument `title` of command `update_page`"},
        {"update_page", R"({"id":"p1","title":"t","content":7,"position":1.5})",
         Expect::RejectedStarting, "Invalid argument `content` of command `update_page`"},
        {"update_page", R"({"id":"p1","title":"t","position":1.5})", Expect::RejectedStarting,
         "Invalid argument `position` of command `update_page`"},
        {"save_attachment", R"({"filename":"x","data":[256]})", Expect::RejectedStarting,
         "Invalid argument `pageId` of command `save_attachment`"},
        {"update_todo", R"({"id":"t","title":"T","completed":1})", Expect::RejectedStarting,
         "Invalid argument `completed` of command `update_todo`"},
    });
    // None of these calls got past decoding, so p1 keeps the title SetUp gave it.
    EXPECT_EQ(ok("get_page", R"({"id":"p1"})")["title"], "One");
}

TEST_F(DispatchTest, RawBytesAndMalformedArguments) {
    // Set on the first four cases only; the rest carry JSON text.
    const auto raw = CommandArgs::Kind::RawBytes;
    run({
        {"create_page", "", Expect::Rejected,
         "Invalid argument `title` of command `create_page`: expected a JSON value, but the call "
         "carried a raw bytes payload",
         raw},
        {"get_pages", "", Expect::Rejected,
         "Invalid argument `workspaceId` of command `get_pages`: expected a JSON value, but the "
         "call carried a raw bytes payload",
         raw},
        {"get_workspaces", "", Expect::OkContaining, R"("id":"w1")", raw},
        {"get_app_version", "", Expect::Ok, "\"1.0.3\"", raw},
        {"get_pages", "{\"workspaceId\":", Expect::RejectedStarting,
         "Invalid argument `workspaceId` of command `get_pages`: the arguments are not valid JSON "
         "(parse error at line 1, column 16"},
        {"create_page", "{\"title\":\"\xff\"}", Expect::RejectedStarting,
         "Invalid argument `title` of command `create_page`: the arguments are not valid JSON "
         "(parse error"},
        {"get_todos", "{not json", Expect::Ok, "[]"},
        {"create_page", R"({"title":[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]})", Expect::Rejected,
         "Invalid argument `title` of command `create_page`: invalid type: list, expected a "
         "string"},
        {"create_page", R"({"title":{"a":1}})", Expect::Rejected,
         "Invalid argument `title` of command `create_page`: invalid type: object, expected a "
         "string"},
    });
}

// The title is a list nested 200000 levels deep. The reply must be the same type error as for
// shallow nesting, and the test process must survive reading it.
TEST_F(DispatchTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // 9 bytes of prefix, 200000 opening brackets, 200000 closing brackets and one brace: 400010
    // bytes in all.
    std::string deep = "{\"title\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ(
        error("create_page", deep),
        "Invalid argument `title` of command `create_page`: invalid type: list, expected a string");
}

// With no note store, a command whose first argument is the store is refused, naming db, before
// any JSON argument is read. Commands that take no store still run.
TEST_F(DispatchTest, MissingNoteStoreRejectsOnlyDataCommands) {
    // Stands for an application in which no store was ever registered.
    m_context.db = nullptr;
    run({
        {"get_pages", "{}", Expect::Rejected,
         "The state for argument `db` of command `get_pages` is not managed: no note store has "
         "been registered"},
        // `db` comes first, so it is reported even when the JSON arguments are wrong too.
        {"create_page", R"({"title":null})", Expect::Rejected,
         "The state for argument `db` of command `create_page` is not managed: no note store has "
         "been registered"},
        {"get_app_version", "{}", Expect::Ok, "\"1.0.3\""},
        {"get_app_data_dir", "{}", Expect::Ok, nlohmann::json(data_dir().string()).dump()},
    });
}

// The command table holds exactly these 26 names. The size check catches duplicates, which the set
// of names would collapse.
TEST(CommandTable, HoldsTheTwentySixCommandsOnce) {
    const std::set<std::string> expected = {
        "create_workspace",  "get_workspaces",  "update_workspace", "delete_workspace",
        "create_page",       "get_pages",       "get_page",         "update_page",
        "delete_page",       "search_pages",    "save_attachment",  "get_attachments",
        "delete_attachment", "read_attachment", "get_setting",      "set_setting",
        "get_all_settings",  "set_backup_dir",  "get_backup_dir",   "perform_backup",
        "get_app_data_dir",  "get_app_version", "create_todo",      "get_todos",
        "update_todo",       "delete_todo"};
    std::set<std::string> names;
    // Each name is copied into a std::string so it can be compared against the expected set.
    for (const CommandSignature& signature : command_signatures())
        names.insert(std::string(signature.name));
    EXPECT_EQ(command_signatures().size(), 26u);
    EXPECT_EQ(names, expected);
}

// Arguments are listed in the order in which they are decoded, each as "key:kind " with a trailing
// space. State arguments such as db and appHandle come first, and their kind is their own key.
TEST(CommandTable, DeclaresArgumentsInDecodingOrder) {
    // Joins the argument list of every entry with the given name. A command that takes no
    // arguments yields the empty string.
    auto arguments_of = [](std::string_view name) {
        std::string listed;
        for (const CommandSignature& signature : command_signatures())
            if (signature.name == name)
                for (const ArgumentSignature& argument : signature.arguments)
                    listed += std::string(argument.key) + ":" + std::string(argument.kind) + " ";
        return listed;
    };
    EXPECT_EQ(arguments_of("update_todo"),
              "db:db id:string title:string completed:boolean position:32-bit integer "
              "dueDate:optional string tags:optional list of strings ");
    EXPECT_EQ(arguments_of("save_attachment"),
              "db:db appHandle:appHandle pageId:string filename:string data:list of byte values "
              "mimetype:optional string ");
    EXPECT_EQ(arguments_of("get_app_version"), "");
}

// A command that says it replaces a record whole carries every field of it but the two stamps
// (its argument keys are the record's keys in camel case) and names the record by a text among
// them: the command queue lets a later such call of the same record stand for an earlier one.
TEST(CommandTable, ACommandThatReplacesARecordWholeCarriesEveryFieldOfIt) {
    // Turns a camel-case key into a record key: each ASCII capital becomes an underscore plus the
    // lowercase letter. For example, pageId becomes page_id and dueDate becomes due_date; other
    // bytes pass through unchanged.
    const auto snake_case = [](std::string_view key) {
        std::string out;
        for (const char c : key)
            out += c >= 'A' && c <= 'Z' ? std::string{'_', static_cast<char>(c - 'A' + 'a')}
                                        : std::string{c};
        return out;
    };
    // Maps each replacing command to "Record by key", to be compared at the end against the four
    // commands expected.
    std::map<std::string, std::string> replacing;
    for (const CommandSignature& command : command_signatures()) {
        // Commands that do not replace a record whole are not checked here.
        if (command.replaces.empty())
            continue;
        SCOPED_TRACE(command.name);
        replacing[std::string(command.name)] =
            std::string(command.replaces) + " by " + std::string(command.replaces_key);
        std::set<std::string> given;
        bool named = false;
        for (const ArgumentSignature& argument : command.arguments) {
            // db and appHandle are state arguments, not record fields, so they are left out of the
            // comparison.
            if (argument.kind != "db" && argument.kind != "appHandle")
                given.insert(snake_case(argument.key));
            // Holds once some argument has the replaced record's key as its key and string as its
            // kind, for example id for update_page.
            named = named || (argument.key == command.replaces_key && argument.kind == "string");
        }
        std::set<std::string> fields;
        // The fields of the replaced record, leaving out those of kind timestamp. Both sides are
        // sets, so their order does not matter.
        for (const RecordSignature& record : record_signatures())
            if (record.name == command.replaces)
                for (const FieldSignature& field : record.fields)
                    if (field.kind != "timestamp")
                        fields.insert(std::string(field.key));
        // Any field with no argument, or any argument with no field, fails here.
        EXPECT_EQ(given, fields);
        EXPECT_TRUE(named);
    }
    // Exactly these four commands replace a record whole.
    EXPECT_EQ(replacing, (std::map<std::string, std::string>{
                             {"set_setting", "Setting by key"},
                             {"update_page", "Page by id"},
                             {"update_todo", "Todo by id"},
                             {"update_workspace", "Workspace by id"},
                         }));
}

} // namespace
} // namespace quillmarsh::testing
