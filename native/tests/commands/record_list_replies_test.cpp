// Every command whose result is a list of records, found in the command table, answers over a
// store of awkward records with a JSON array of flat records: no value is an object or holds
// one. A big list reply is cut at `},{"id":`, which relies on it.
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "commands/dispatch.h"

namespace quillmarsh::testing {
namespace {

using nlohmann::json;

// Texts that look like JSON structure, escapes and characters outside ASCII.
const std::vector<std::string> awkward = {
    R"(},{"id":)",
    R"("},{"id":"w0"}]})",
    R"({"nested":{"id":{"deeper":[{}]}}})",
    R"(back\slash \" \\ quote")",
    "Zürich 東京 😀 \u2028\u2029 \xEF\xBB\xBF",
    "line\nbreak\ttab\x01\x1f",
    R"([{"id":)",
    "",
};

// A page body as the editor stores it: objects within objects, kept as one text.
const std::string document =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","marks":[{"type":"bold"}],"text":"},{\"id\":"}]},{"type":"codeBlock","attrs":{"language":"json"},"content":[{"type":"text","text":"{\"id\":{}}"}]}]})";

class RecordListRepliesTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        for (std::size_t n = 0; n < awkward.size(); ++n) {
            const std::string& text = awkward[n];
            const std::string& other = awkward[(n + 1) % awkward.size()];
            const std::string id = std::to_string(n) + text;
            ASSERT_TRUE(db().create_workspace(
                {"w" + id, text, other, other, static_cast<std::int32_t>(n), text, other}));
            ASSERT_TRUE(db().create_page({"p" + id, text, n % 2 == 0 ? document : other,
                                          std::nullopt, "p" + other, -1, other, text}));
            // Tags read back as stored only without "," and blanks at their ends.
            const std::vector<std::string> tags = {R"({"id":1})", R"("q")", "[]", "ü"};
            ASSERT_TRUE(
                db().create_todo({"t" + id, text, n % 2 == 0, 0, other, tags, text, other}));
            ASSERT_TRUE(db().create_attachment(
                {"a" + id, "p0" + awkward[0], text, other, text, 1 << 20, other}));
            ASSERT_TRUE(db().set_setting(text + other, document));
        }
        ASSERT_TRUE(db().create_page(
            {"p-in-workspace", document, document, "w0" + awkward[0], std::nullopt, 0, "c", "u"}));
    }

    // The JSON arguments of a call with every required argument given; optional ones are left
    // out (for `get_pages`: every page).
    std::string arguments_for(const CommandSignature& command) {
        json args = json::object();
        for (const ArgumentSignature& argument : command.arguments) {
            const bool injected = argument.kind == "db" || argument.kind == "appHandle";
            if (injected || argument.kind.starts_with("optional"))
                continue;
            if (argument.key == "query")
                args["query"] = ""; // every page
            else if (argument.key == "pageId")
                args["pageId"] = "p0" + awkward[0]; // the page holding the attachments
            else
                ADD_FAILURE() << "no value for argument `" << argument.key << "` of `"
                              << command.name << "`: add one here";
        }
        return args.dump();
    }
};

bool is_scalar(const json& value) {
    return value.is_null() || value.is_boolean() || value.is_number() || value.is_string();
}

bool is_flat_record(const json& record) {
    if (!record.is_object())
        return false;
    for (const json& value : record) {
        if (value.is_array()) {
            for (const json& element : value)
                if (!is_scalar(element))
                    return false;
        } else if (!is_scalar(value)) {
            return false;
        }
    }
    return true;
}

TEST_F(RecordListRepliesTest, EveryListCommandAnswersWithFlatRecords) {
    std::set<std::string> checked;
    for (const CommandSignature& command : command_signatures()) {
        if (command.result != "list of records")
            continue;
        SCOPED_TRACE(std::string(command.name));
        checked.insert(std::string(command.name));
        const CommandReply reply = call(command.name, arguments_for(command));
        ASSERT_TRUE(reply.ok) << reply.body;
        const json list = json::parse(reply.body);
        ASSERT_TRUE(list.is_array());
        // Several records, so that the reply holds boundaries between them.
        EXPECT_GE(list.size(), 2u);
        for (const json& record : list)
            EXPECT_TRUE(is_flat_record(record)) << record.dump();
    }
    // The table's result kinds pick out at least the lists known today.
    for (const char* name : {"get_workspaces", "get_pages", "search_pages", "get_attachments",
                             "get_all_settings", "get_todos"})
        EXPECT_TRUE(checked.contains(name)) << name;
}

} // namespace
} // namespace quillmarsh::testing
