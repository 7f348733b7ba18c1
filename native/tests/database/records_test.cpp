// Records: tag lists in and out of their stored text, the exact JSON bytes of each record, the
// typed reading of rows that other tools may have written, and the timestamp text.
#include "store_fixture.h"

#include "system/clock.h"
#include "system/json_string.h"
#include "system/unicode.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <random>
#include <regex>

namespace quillmarsh::testing {
namespace {

// Each case pairs the stored column text (nullopt for a NULL column) with the tags expected back.
// Together they show that the text is split on commas only and that each piece is trimmed of
// Unicode White_Space, not just ASCII blanks. Empty pieces are dropped, while case, duplicates and
// blanks inside a tag are kept.
TEST(ParseTags, SplitsTrimsAndDropsEmptyPieces) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {"", {}},
        {" a, ,b ,, c ", {"a", "b", "c"}},
        {"x,y", {"x", "y"}},
        {",,,", {}},
        {"A,a,A", {"A", "a", "A"}},
        {"\t\n\v\f\r work \xC2\x85", {"work"}}, // ASCII controls, U+0085
        {"\xC2\xA0home\xE3\x80\x80,\xE2\x80\xAFx\xE2\x80\xA8",
         {"home", "x"}}, // U+00A0 U+3000 U+202F U+2028
        {"\xE2\x80\x8B"
         "zw",
         {"\xE2\x80\x8B"
          "zw"}}, // U+200B is not White_Space
        {"in ner", {"in ner"}},
    };
    // The absent case prints as NULL, so a failure can be told apart from the empty-string case.
    for (const auto& c : cases)
        EXPECT_EQ(parse_tags(c.stored), c.tags) << (c.stored ? *c.stored : "NULL");
}

// join_tags puts a bare comma between tags and does no trimming or deduplication, so " b" keeps
// its leading blank and the repeated "a" stays, giving "a, b,a".
TEST(JoinTags, JoinsWithCommaOnly) {
    EXPECT_EQ(join_tags({}), "");
    EXPECT_EQ(join_tags({"a"}), "a");
    EXPECT_EQ(join_tags({"a", " b", "a"}), "a, b,a");
    // A tag holding "," does not survive the round trip; that is the stored format.
    EXPECT_EQ(parse_tags(join_tags({"x,y"})), (std::vector<std::string>{"x", "y"}));
}

// normalize_tags takes a list that is already split: it trims each tag and drops the ones left
// empty. It never splits on a comma, so "a,b" stays one tag, and it keeps duplicates, case and the
// order of the tags.
TEST(NormalizeTags, TrimsUnicodeWhiteSpaceAndDropsEmptyTags) {
    struct Row {
        std::vector<std::string> given;
        std::vector<std::string> kept;
    } rows[] = {
        {{" work ", "", "   ", "Home", "work"}, {"work", "Home", "work"}},
        {{"a,b", " in side "}, {"a,b", "in side"}},
        // U+3000, U+00A0 and U+0085 are White_Space; U+200B (zero width space) is not.
        {{"\u3000x\u00a0", "\u0085", "\t\n\v\f\r"}, {"x"}},
        {{"\u200b"}, {"\u200b"}},
        {{"\u2028\u2029\u202f\u205f\u1680y\u2000\u200a"}, {"y"}},
        {{}, {}},
    };
    // The kept list must match exactly, element by element, so the original order is part of the
    // contract.
    for (const Row& row : rows)
        EXPECT_EQ(normalize_tags(row.given), row.kept);
}

// Expected bytes are written by hand: keys in field order, absent optionals as null, and no
// blanks. Integers are written in full, such as the int32 minimum and 9007199254740993, which lies
// above 2^53 where a double would round it. Only control characters, the quote and the backslash
// are escaped, so 0x7f, '/' and multibyte UTF-8 pass through unchanged.
TEST(RecordJson, ExactBytes) {
    struct Case {
        std::string name;
        std::string json;
        std::string expected;
    };
    // This page is reused by the "present page" case, so an optional holding a record must give
    // the same bytes as the record's own to_json.
    const Page page{"p1", "Say \"hi\"\nnow", std::nullopt, "w1", std::nullopt, -3, "c", "u"};
    const std::vector<Case> cases = {
        {"default setting", Setting{"theme", "system"}.to_json(),
         R"({"key":"theme","value":"system"})"},
        {"workspace without icon",
         Workspace{"w1", "Home", std::nullopt, std::nullopt, 2, "c", "u"}.to_json(),
         R"({"id":"w1","name":"Home","icon":null,"parent_id":null,"position":2,"created_at":"c","updated_at":"u"})"},
        {"page with null content, quote and line break", page.to_json(),
         R"({"id":"p1","title":"Say \"hi\"\nnow","content":null,"workspace_id":"w1","parent_page_id":null,"position":-3,"created_at":"c","updated_at":"u"})"},
        {"todo", Todo{"t1", "Buy", true, 0, "2026-12-24", {"home", "a\"b"}, "c", "u"}.to_json(),
         R"({"id":"t1","title":"Buy","completed":true,"position":0,"due_date":"2026-12-24","tags":["home","a\"b"],"created_at":"c","updated_at":"u"})"},
        {"todo without tags",
         Todo{"t2", "X", false, -2147483647 - 1, std::nullopt, {}, "c", "u"}.to_json(),
         R"({"id":"t2","title":"X","completed":false,"position":-2147483648,"due_date":null,"tags":[],"created_at":"c","updated_at":"u"})"},
        {"attachment without media type",
         Attachment{"a1", "p1", "f.png", "C:\\x/f.png", std::nullopt, 9007199254740993, "c"}
             .to_json(),
         R"({"id":"a1","page_id":"p1","filename":"f.png","filepath":"C:\\x/f.png","mimetype":null,"size":9007199254740993,"created_at":"c"})"},
        {"escapes", Setting{"k", std::string("\b\t\n\f\r\x01\x1f\x7f/\\", 10)}.to_json(),
         R"({"key":"k","value":"\b\t\n\f\r\u0001\u001f)"
         "\x7f"
         R"(/\\"})"},
        {"characters outside ASCII unchanged",
         Setting{"k", "\xC3\xA9\xE2\x80\xA8\xF0\x9F\x93\x9D"}.to_json(),
         "{\"key\":\"k\",\"value\":\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x93\x9D\"}"},
        {"empty list", to_json(std::vector<Page>{}), "[]"},
        {"list", to_json(std::vector<Setting>{{"a", "1"}, {"b", "2"}}),
         R"([{"key":"a","value":"1"},{"key":"b","value":"2"}])"},
        {"absent page", to_json(std::optional<Page>{}), "null"},
        {"present page", to_json(std::optional<Page>{page}), page.to_json()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.json, c.expected) << c.name;

    // The overload taking a string appends rather than replacing, so the "x" placed first must
    // remain in front.
    std::string out = "x";
    Setting{"a", "b"}.to_json(out);
    EXPECT_EQ(out, R"(x{"key":"a","value":"b"})") << "to_json appends";
    out.clear();
    append_json_string(out, "\"\x02");
    EXPECT_EQ(out, R"("\"\u0002")");
}

// The JSON library's own writing of a record (an ordered object, dumped compactly, ill-formed
// UTF-8 replaced): the writers must give exactly its bytes.
using Json = nlohmann::ordered_json;

// An absent optional becomes JSON null, which is how the writers render an empty field.
Json optional_json(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// dump(-1) gives compact output with no blanks, and ensure_ascii=false keeps non-ASCII bytes as
// they are. The replace handler substitutes U+FFFD for ill-formed UTF-8 instead of throwing, which
// is the behaviour the record writers must copy byte for byte.
std::string dumped(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ordered_json keeps keys in insertion order, so each builder sets them in the writer's field
// order. The comma operator only chains several assignments onto one line.
Json library_json(const Workspace& w) {
    Json o;
    o["id"] = w.id, o["name"] = w.name, o["icon"] = optional_json(w.icon);
    o["parent_id"] = optional_json(w.parent_id), o["position"] = w.position;
    o["created_at"] = w.created_at, o["updated_at"] = w.updated_at;
    return o;
}

Json library_json(const Page& p) {
    Json o;
    o["id"] = p.id, o["title"] = p.title, o["content"] = optional_json(p.content);
    o["workspace_id"] = optional_json(p.workspace_id);
    o["parent_page_id"] = optional_json(p.parent_page_id), o["position"] = p.position;
    o["created_at"] = p.created_at, o["updated_at"] = p.updated_at;
    return o;
}

Json library_json(const Todo& t) {
    Json o;
    o["id"] = t.id, o["title"] = t.title, o["completed"] = t.completed;
    o["position"] = t.position, o["due_date"] = optional_json(t.due_date);
    // Assigning the vector of tags yields a JSON array of strings, each escaped and UTF-8-repaired
    // like any other string.
    o["tags"] = t.tags, o["created_at"] = t.created_at, o["updated_at"] = t.updated_at;
    return o;
}

Json library_json(const Attachment& a) {
    Json o;
    o["id"] = a.id, o["page_id"] = a.page_id, o["filename"] = a.filename;
    // size goes through the library's 64-bit integer writer, so values beyond 2^53 are compared
    // exactly.
    o["filepath"] = a.filepath, o["mimetype"] = optional_json(a.mimetype), o["size"] = a.size;
    o["created_at"] = a.created_at;
    return o;
}

Json library_json(const Setting& s) {
    Json o;
    o["key"] = s.key, o["value"] = s.value;
    return o;
}

// Builds an array of the per-record objects and dumps it the same way, to compare against the
// vector overloads of to_json.
template <typename Record>
std::string library_list(const std::vector<Record>& records) {
    Json list = Json::array();
    for (const auto& record : records)
        list.push_back(library_json(record));
    return dumped(list);
}

// Each sample text is put into every string field, every optional and every tag list, so escaping
// and UTF-8 replacement are compared wherever the writers emit text. The records also carry
// extreme positions and sizes.
TEST(RecordJson, SameBytesAsTheJsonLibrary) {
    // The loop grows this until it is at least 2^18 bytes, repeating a block that holds quotes,
    // backslashes, tabs, line breaks and multibyte characters. Long input therefore has escapes
    // spread all the way through.
    std::string big = R"({"type":"doc","content":[)";
    while (big.size() < (1u << 18))
        big +=
            R"({"type":"codeBlock","content":[{"type":"text","text":"if (a < b) {\n\tpath = \"C:\\x\";\n} // é 📝"}]},)";
    big += R"({"type":"paragraph"}]})";
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"empty", ""},
        {"plain", "Meeting notes"},
        {"quotes and backslashes", R"(say "hi" \ back\slash \\ \" end\)"},
        {"every control character",
         [] {
             // This builds every byte from 0x00 to 0x1f in order, followed by 0x7f.
             std::string s;
             for (char c = 0; c < 0x20; ++c)
                 s += c;
             return s + "\x7f";
         }()},
        {"nul inside", std::string("a\0b\0", 4)},
        {"non-ASCII",
         "Zürich Ελλάδα 東京 \xE2\x80\xA8\xE2\x80\xA9 \xEF\xBB\xBF 𝄞 😀 \xF4\x8F\xBF\xBF"},
        {"slash and html", "</script><!-- a/b -->"},
        {"stray continuation bytes", "a\x80"
                                     "b\xBF\xBF"
                                     "c"},
        {"invalid lead bytes", "\xC0\xC1\xF5\xF8\xFC\xFE\xFF"},
        {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF x \xED\x9F\xBF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut short inside", "\xE2\x82x \xF0\x9F\x93y \xC3"},
        {"cut short at the end", "ok\xF0\x9F\x93"},
        {"lead after lead", "\xE2\xE2\x82\xAC\xC3\xC3\xA9"},
        {"big content", big},
        {"big content, ill-formed at the end", big + "\xE2\x82"},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        // maybe holds the same text, so optional fields are exercised with content as well as
        // absent.
        const std::optional<std::string> maybe = text;
        const Workspace workspace{text, text, maybe, std::nullopt, -1, text, text};
        const Page page{text, text, maybe, maybe, std::nullopt, 2147483647, text, text};
        // no_content, no_tags and no_type cover the null and empty-list branches next to the fully
        // filled records.
        const Page no_content{"p", text, std::nullopt, std::nullopt, maybe, 0, "c", "u"};
        // The position is the int32 minimum, written as -2147483647 - 1 because 2147483648 alone
        // does not fit an int.
        const Todo todo{text, text, true, -2147483647 - 1, maybe, {text, "t", text}, text, text};
        const Todo no_tags{"t", text, false, 0, std::nullopt, {}, "c", text};
        // A negative size beyond -2^53 checks the sign as well as exact digits for values a double
        // could not hold.
        const Attachment attachment{text, text, text, text, maybe, -9007199254740993, text};
        const Attachment no_type{"a", "p", text, "f", std::nullopt, 0, "c"};
        const Setting setting{text, text};

        EXPECT_EQ(workspace.to_json(), dumped(library_json(workspace)));
        EXPECT_EQ(page.to_json(), dumped(library_json(page)));
        EXPECT_EQ(no_content.to_json(), dumped(library_json(no_content)));
        EXPECT_EQ(todo.to_json(), dumped(library_json(todo)));
        EXPECT_EQ(no_tags.to_json(), dumped(library_json(no_tags)));
        EXPECT_EQ(attachment.to_json(), dumped(library_json(attachment)));
        EXPECT_EQ(no_type.to_json(), dumped(library_json(no_type)));
        EXPECT_EQ(setting.to_json(), dumped(library_json(setting)));
        EXPECT_EQ(to_json(std::vector<Workspace>{workspace, workspace}),
                  library_list(std::vector<Workspace>{workspace, workspace}));
        EXPECT_EQ(to_json(std::vector<Page>{page, no_content, page}),
                  library_list(std::vector<Page>{page, no_content, page}));
        EXPECT_EQ(to_json(std::vector<Todo>{todo, no_tags}),
                  library_list(std::vector<Todo>{todo, no_tags}));
        EXPECT_EQ(to_json(std::vector<Attachment>{attachment, no_type}),
                  library_list(std::vector<Attachment>{attachment, no_type}));
        EXPECT_EQ(to_json(std::vector<Setting>{setting}),
                  library_list(std::vector<Setting>{setting}));
        // The string writer on its own must equal the library's dump of the bare string.
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, dumped(Json(text)));
    }
    // An empty vector of each record type must give "[]".
    for (const auto& empty : {to_json(std::vector<Workspace>{}), to_json(std::vector<Page>{}),
                              to_json(std::vector<Todo>{}), to_json(std::vector<Attachment>{}),
                              to_json(std::vector<Setting>{})})
        EXPECT_EQ(empty, "[]");
}

// Random byte strings drawn mostly from the bytes that matter (controls, quotes, lead and
// continuation bytes of every length, the bounds of the valid ranges), seeded so that a failure
// repeats.
TEST(RecordJson, RandomBytesEscapeAsTheJsonLibraryDoes) {
    static constexpr char bytes[] =
        "\x00\x01\x08\x09\x0a\x0c\x0d\x1f\x20\"\\/aZ\x7f"
        "\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef"
        "\xf0\xf1\xf3\xf4\xf5\xf7\xf8\xfe\xff";
    // sizeof bytes - 1 drops only the literal's terminating NUL; passing the length keeps embedded
    // NUL bytes in the alphabet.
    const std::string_view alphabet(bytes, sizeof bytes - 1);
    // The output sequence of std::mt19937 is fixed by the C++ standard, and only modulo is applied
    // to it, so the drawn texts are the same on every platform.
    std::mt19937 random(20240607);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 11, each byte drawn uniformly from the alphabet.
        std::string text(random() % 12, '\0');
        for (auto& byte : text)
            byte = alphabet[random() % alphabet.size()];
        // The prefix checks that the writer appends and leaves earlier bytes untouched.
        std::string out = "prefix";
        append_json_string(out, text);
        // ASSERT ends the test at the first mismatch, and PrintToString shows the offending bytes
        // in escaped form.
        ASSERT_EQ(out, "prefix" + dumped(Json(text))) << ::testing::PrintToString(text);
    }
    // Long texts, mostly plain, so that runs of plain bytes are copied a block at a time and
    // the bytes that matter fall at every place of a block.
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 199, and roughly one byte in sixteen is replaced from the
        // alphabet.
        std::string text(random() % 200, 'a');
        for (auto& byte : text)
            if (random() % 16 == 0)
                byte = alphabet[random() % alphabet.size()];
        std::string out;
        append_json_string(out, text);
        ASSERT_EQ(out, dumped(Json(text))) << ::testing::PrintToString(text);
    }
}

// utf8_fault returns nullopt for well-formed text; otherwise it returns a message with the byte
// index where the first bad sequence starts. The count in "of N bytes" is how many bytes were
// taken before the sequence failed. For example, "\xE2\x82x" reports 2 because 'x' breaks a
// three-byte sequence, and "\xC0\x80" and "\xED\xA0\x80" fail at their first byte. A sequence that
// runs into the end of the text is reported as incomplete instead.
TEST(Utf8Fault, NamesTheFirstIllFormedSequence) {
    struct Case {
        std::string bytes;
        std::optional<std::string> fault;
    };
    const std::vector<Case> cases = {
        {"plain ascii that is longer than one word", std::nullopt},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x9D", std::nullopt},
        {"abcdefgh\xFFz", "invalid utf-8 sequence of 1 bytes from index 8"},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},     // overlong
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"}, // surrogate
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"\xF0\x9F\x93x", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"ok\xF0\x9F\x93", "incomplete utf-8 byte sequence from index 2"},
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicode::utf8_fault(c.bytes), c.fault) << c.bytes;
}

using RowReadTest = StoreTest;

// Each case writes one malformed row through a raw connection, and the store's read must fail with
// the exact message. Type faults name the type found and the column's index and name. Integers
// outside int32 report out of range, and text that is not UTF-8 reports a conversion error in
// utf8_fault's wording. The index is the column's place in the SELECT, so a setting's value is at
// 0 when read alone and at 1 in the list.
TEST_F(RowReadTest, RowsThatDoNotFitTheirRecordFailTheWholeOperation) {
    struct Case {
        std::string name;
        std::string insert;
        std::function<std::string(Database&)> run;
        std::string message;
    };
    // Reading pages with no workspace filter makes the bad row part of the list whatever its
    // workspace_id.
    const auto pages = [](Database& db) { return error_text(db.get_pages(std::nullopt)); };
    const auto todos = [](Database& db) { return error_text(db.get_todos()); };
    const std::string todo_cols = "INSERT INTO todos (id, title, completed, position, due_date, "
                                  "tags, created_at, updated_at) VALUES ";
    const std::string page_cols = "INSERT INTO pages (id, title, content, workspace_id, "
                                  "parent_page_id, position, created_at, updated_at) VALUES ";
    const std::vector<Case> cases = {
        {"page position out of range",
         page_cols + "('b', 't', NULL, NULL, NULL, 3000000000, 'c', 'u')", pages,
         "Integer 3000000000 out of range at index 5"},
        {"todo position out of range", todo_cols + "('b', 't', 0, 3000000000, NULL, '', 'c', 'u')",
         todos, "Integer 3000000000 out of range at index 3"},
        {"workspace position out of range",
         "INSERT INTO workspaces VALUES ('b', 'n', NULL, NULL, -2147483649, 'c', 'u')",
         [](Database& db) { return error_text(db.get_workspaces()); },
         "Integer -2147483649 out of range at index 4"},
        {"page position NULL", page_cols + "('b', 't', NULL, NULL, NULL, NULL, 'c', 'u')", pages,
         "Invalid column type Null at index: 5, name: position"},
        {"page position REAL", page_cols + "('b', 't', NULL, NULL, NULL, 1.5, 'c', 'u')", pages,
         "Invalid column type Real at index: 5, name: position"},
        {"page content BLOB", page_cols + "('b', 't', X'41', NULL, NULL, 0, 'c', 'u')", pages,
         "Invalid column type Blob at index: 2, name: content"},
        {"page title not UTF-8",
         page_cols + "('b', CAST(X'61FF62' AS TEXT), NULL, NULL, NULL, 0, 'c', 'u')", pages,
         "Conversion error from type Text at index: 1, invalid utf-8 sequence of 1 bytes from "
         "index 1"},
        {"page title cut short",
         page_cols + "('b', CAST(X'61E282' AS TEXT), NULL, NULL, NULL, 0, 'c', 'u')", pages,
         "Conversion error from type Text at index: 1, incomplete utf-8 byte sequence from index "
         "1"},
        {"todo completed as text", todo_cols + "('b', 't', 'yes', 0, NULL, '', 'c', 'u')", todos,
         "Invalid column type Text at index: 2, name: completed"},
        {"todo completed read before title",
         todo_cols + "('b', X'00', 'yes', 0, NULL, '', 'c', 'u')", todos,
         "Invalid column type Text at index: 2, name: completed"},
        {"todo tags read before title", todo_cols + "('b', X'00', 1, 0, NULL, X'00', 'c', 'u')",
         todos, "Invalid column type Blob at index: 5, name: tags"},
        {"attachment size as text",
         "INSERT INTO pages (id, title) VALUES ('pa', 't'); INSERT INTO attachments VALUES ('b', "
         "'pa', 'f', '/f', NULL, 'big', 'c')",
         [](Database& db) { return error_text(db.get_attachments("pa")); },
         "Invalid column type Text at index: 5, name: size"},
        {"setting value BLOB (list)", "INSERT INTO settings VALUES ('k', X'00')",
         [](Database& db) { return error_text(db.get_all_settings()); },
         "Invalid column type Blob at index: 1, name: value"},
        {"setting value BLOB (one)", "INSERT INTO settings VALUES ('k', X'00')",
         [](Database& db) { return error_text(db.get_setting("k")); },
         "Invalid column type Blob at index: 0, name: value"},
    };
    // In the two "read before title" cases the title is also a blob, but the error names the later
    // column. Those columns are therefore checked before the title is converted.
    for (const auto& c : cases) {
        // Deleting the file makes each case start from a newly created store and schema, so rows
        // from earlier cases cannot interfere.
        std::filesystem::remove(db_file());
        Database db = open_store();
        // A good row ahead of the bad one: the list fails as a whole, not from that row on.
        expect_ok(db.create_page(make_page("a", "good")));
        expect_ok(db.create_todo(make_todo("a")));
        expect_ok(db.create_workspace(make_workspace("a")));
        // The raw connection is opened after the store has created the tables, so the insert
        // targets the store's schema.
        RawConnection raw(db_file());
        // exec returns "" on success; the attachment case inserts the page 'pa' first, in the same
        // call, because the attachments are read for that page.
        ASSERT_EQ(raw.exec(c.insert), "") << c.name;
        EXPECT_EQ(c.run(db), c.message) << c.name;
    }
}

// Any non-zero stored integer reads as true and only 0 reads as false; 2 and -1 are rows the store
// itself would not write.
TEST_F(RowReadTest, CompletedIsTrueForAnyNonZeroInteger) {
    Database db = open_store();
    RawConnection raw(db_file());
    ASSERT_EQ(raw.exec("INSERT INTO todos (id, title, completed, position) VALUES "
                       "('a', 't', 2, 0), ('b', 't', -1, 1), ('c', 't', 0, 2)"),
              "");
    // Positions 0, 1 and 2 match the insertion order, so indices 0, 1 and 2 are rows a, b and c.
    const auto todos = expect_ok(db.get_todos());
    ASSERT_EQ(todos.size(), 3U);
    EXPECT_TRUE(todos[0].completed);
    EXPECT_TRUE(todos[1].completed);
    EXPECT_FALSE(todos[2].completed);
}

// format_rfc3339 writes UTC with "+00:00" and a fraction of 0, 3, 6 or 9 digits: the shortest of
// these that holds the nanoseconds exactly. For example, 100ms keeps three digits as .100, while
// 123400us needs six (.123400) because three would lose the trailing 400us. A single nanosecond
// needs all nine.
TEST(Clock, ShortestExactFraction) {
    using namespace std::chrono;
    const sys_time<nanoseconds> base = sys_days{year{2026} / 12 / 16} + 6h + 14min + 5s;
    struct Case {
        nanoseconds offset;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0ns, "2026-12-16T06:14:05+00:00"},
        {100ms, "2026-12-16T06:14:05.100+00:00"},
        {123ms, "2026-12-16T06:14:05.123+00:00"},
        {123400us, "2026-12-16T06:14:05.123400+00:00"},
        {1us, "2026-12-16T06:14:05.000001+00:00"},
        {1ns, "2026-12-16T06:14:05.000000001+00:00"},
        {999999999ns, "2026-12-16T06:14:05.999999999+00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_rfc3339(base + c.offset), c.text);
    // A plain day point has no time of day, so it prints as midnight with no fraction.
    EXPECT_EQ(format_rfc3339(sys_days{year{1999} / 1 / 2}), "1999-01-02T00:00:00+00:00");

    // The current time varies, so now_rfc3339 is checked only by shape; the optional group allows
    // only fractions of 3, 6 or 9 digits.
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    EXPECT_TRUE(std::regex_match(now_rfc3339(), shape)) << now_rfc3339();
}

} // namespace
} // namespace quillmarsh::testing
