// Big record lists are carried in parts: every part is a JSON array of whole records, the parts'
// elements joined in order are the whole reply's, and texts that look like a record boundary
// never cut a record.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "commands/reply_parts.h"
#include "database/records.h"

namespace quillmarsh::testing {
namespace {

using nlohmann::json;

Page page(int n, std::string title, std::string content) {
    return Page{"p" + std::to_string(n),
                std::move(title),
                std::move(content),
                std::nullopt,
                std::nullopt,
                n,
                "2025-01-01T00:00:00+00:00",
                "2025-01-02T00:00:00+00:00"};
}

// Every part of `body` cut at `cuts`, parsed.
std::vector<json> parts_of(const std::string& body, std::vector<std::size_t> cuts) {
    ReplyParts parts(body, std::move(cuts));
    std::vector<json> parsed;
    for (std::size_t i = 0; i < parts.count(); ++i)
        parts.with_part(i, [&](std::string_view text) { parsed.push_back(json::parse(text)); });
    return parsed;
}

TEST(ReplyParts, PartsOfWholeRecordsJoinToTheWholeReply) {
    // Titles and contents that hold the boundary's own characters, escaped or not, and a
    // record far longer than a part.
    const std::vector<std::string> tricky = {R"(},{"id":)", R"(x},{)",        R"("},{"id":"p9"})",
                                             "\\",          "},{\\\"id\\\":", "☃ }]"};
    std::vector<Page> pages;
    for (int n = 0; n < 60; ++n)
        pages.push_back(page(n, tricky[n % tricky.size()], tricky[(n + 1) % tricky.size()]));
    pages.push_back(page(60, "long", std::string(5000, 'L')));
    pages.push_back(page(61, "last", R"({"type":"doc","content":[{"type":"paragraph"}]})"));
    const std::string body = to_json(pages);
    const json whole = json::parse(body);

    for (const std::size_t part_size : {64, 200, 1000, 4000}) {
        SCOPED_TRACE(part_size);
        const auto cuts = record_list_cuts(body, part_size);
        ASSERT_FALSE(cuts.empty());
        json joined = json::array();
        for (const json& part : parts_of(body, cuts)) {
            ASSERT_TRUE(part.is_array());
            ASSERT_FALSE(part.empty());
            for (const json& record : part)
                joined.push_back(record);
        }
        EXPECT_EQ(joined, whole);
        for (std::size_t i = 1; i < cuts.size(); ++i)
            EXPECT_GE(cuts[i] - cuts[i - 1], part_size); // parts are at least that long
    }
}

TEST(ReplyParts, EachPartIsServedAsOftenAsAskedAndAlike) {
    const std::string body = to_json(std::vector<Page>{page(1, "a", std::string(300, 'a')),
                                                       page(2, "b", std::string(300, 'b')),
                                                       page(3, "c", std::string(300, 'c'))});
    const auto cuts = record_list_cuts(body, 100);
    ASSERT_EQ(cuts.size(), 2u);
    const std::string expected[] = {
        body.substr(0, cuts[0]) + "]",
        "[" + body.substr(cuts[0] + 1, cuts[1] - cuts[0] - 1) + "]",
        "[" + body.substr(cuts[1] + 1),
    };
    ReplyParts parts(body, cuts);
    for (const std::size_t i : {1, 0, 1}) // a part asked for twice does not stand for another
        parts.with_part(i, [&](std::string_view text) { EXPECT_EQ(text, expected[i]) << i; });
    EXPECT_FALSE(parts.all_served());
    for (const std::size_t i : {2, 0})
        parts.with_part(i, [&](std::string_view text) { EXPECT_EQ(text, expected[i]) << i; });
    EXPECT_TRUE(parts.all_served());
    EXPECT_EQ(parts.served(), 5u);
}

TEST(ReplyParts, OnlyLongListsOfRecordsAreCut) {
    const std::string records = to_json(std::vector<Page>{page(1, "a", std::string(400, 'a')),
                                                          page(2, "b", std::string(400, 'b'))});
    struct Row {
        const char* what;
        std::string body;
        std::size_t part_size;
    } rows[] = {
        {"not over twice the part size", records, records.size() / 2},
        {"a single record", to_json(std::vector<Page>{page(1, std::string(900, 'x'), "")}), 10},
        {"a text", json(std::string(900, ',')).dump(), 10},
        {"null", "null", 1},
        {"an empty list", "[]", 0},
        {"settings, keyed otherwise",
         R"([{"key":"a","value":")" + std::string(900, 'v') + R"("},{"key":"b","value":"w"}])", 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(record_list_cuts(row.body, row.part_size).empty());
    }
    EXPECT_FALSE(record_list_cuts(records, records.size() / 3).empty());
}

} // namespace
} // namespace quillmarsh::testing
