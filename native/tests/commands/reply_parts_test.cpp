// Big record lists are carried in parts: every part is a JSON array of whole records, the parts'
// elements joined in order are the whole reply's, and texts that look like a record boundary
// never cut a record. A page's kept replies are each served to the end, however many are on
// their way, within a byte budget, and forgotten when the page goes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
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

// A reply of `pages` pages of about 300 bytes each, cut into parts of about 200 bytes.
struct Reply {
    std::string body;
    std::vector<std::size_t> cuts;
};

Reply reply(int first, int pages) {
    std::vector<Page> list;
    for (int n = first; n < first + pages; ++n)
        list.push_back(page(n, "t" + std::to_string(n), std::string(250, 'c')));
    Reply made{to_json(list), {}};
    made.cuts = record_list_cuts(made.body, 200);
    return made;
}

// Serves part `index` of `id` from `store` and answers its records, or nothing when refused.
std::optional<json> serve(ReplyPartStore& store, std::uint64_t id, std::size_t index) {
    std::optional<json> part;
    if (store.serve(id, index, [&](std::string_view text) { part = json::parse(text); }))
        return part;
    return std::nullopt;
}

TEST(ReplyPartStore, EveryReplyInFlightIsServedToTheEnd) {
    // Many replies kept before the page asks for any part (a search per key typed): each is
    // still there when its parts are asked for, in whatever order, and goes once all are out.
    ReplyPartStore store;
    std::vector<std::uint64_t> ids;
    std::vector<Reply> replies;
    for (int r = 0; r < 12; ++r) {
        replies.push_back(reply(r * 100, 4 + r % 3));
        ASSERT_GE(replies.back().cuts.size(), 2u);
        ASSERT_LE(replies.back().cuts.size(), 6u);
        ASSERT_TRUE(store.takes(replies.back().body.size()));
        ids.push_back(store.keep(ReplyParts(replies.back().body, replies.back().cuts)));
    }
    EXPECT_EQ(store.kept(), 12u);
    std::vector<json> joined(12, json::array());
    for (std::size_t index = 0; index <= 6; ++index) { // the first parts of all, oldest last
        for (std::size_t r = 12; r-- > 0;) {
            if (index >= replies[r].cuts.size() + 1)
                continue;
            const auto part = serve(store, ids[r], index);
            ASSERT_TRUE(part) << r << " " << index;
            for (const json& record : *part)
                joined[r].push_back(record);
        }
    }
    for (std::size_t r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(joined[r], json::parse(replies[r].body));
        EXPECT_FALSE(serve(store, ids[r], 1)); // served to the end: forgotten
    }
    EXPECT_EQ(store.kept(), 0u);
    EXPECT_EQ(store.kept_bytes(), 0u);
}

TEST(ReplyPartStore, RepliesOverTheByteBudgetAreNotKeptAndNothingKeptIsDropped) {
    const Reply one = reply(0, 5);
    const std::size_t size = one.body.size();
    ReplyPartStore store(3 * size + size / 2);
    std::vector<std::uint64_t> ids;
    for (int r = 0; r < 3; ++r) {
        ASSERT_TRUE(store.takes(size));
        ids.push_back(store.keep(ReplyParts(one.body, one.cuts)));
    }
    EXPECT_EQ(store.kept_bytes(), 3 * size);
    EXPECT_FALSE(store.takes(size)); // goes whole instead
    EXPECT_TRUE(store.takes(size / 2));
    EXPECT_TRUE(serve(store, ids[0], 0)); // a reply part-way through still holds its room
    EXPECT_FALSE(store.takes(size));
    for (std::size_t index = 1; index <= one.cuts.size(); ++index)
        EXPECT_TRUE(serve(store, ids[0], index));
    EXPECT_TRUE(store.takes(size)); // served to the end, its room is free again
    for (const std::uint64_t id : {ids[1], ids[2]})
        for (std::size_t index = 0; index <= one.cuts.size(); ++index)
            EXPECT_TRUE(serve(store, id, index)) << id << " " << index;

    // With nothing else kept, a reply over the whole budget is kept all the same.
    ReplyPartStore small(size / 4);
    EXPECT_TRUE(small.takes(size));
    const std::uint64_t id = small.keep(ReplyParts(one.body, one.cuts));
    EXPECT_FALSE(small.takes(1));
    EXPECT_TRUE(serve(small, id, 1));
}

TEST(ReplyPartStore, AGonePageLeavesNothingKept) {
    ReplyPartStore store;
    const Reply one = reply(0, 5);
    const std::uint64_t first = store.keep(ReplyParts(one.body, one.cuts));
    const std::uint64_t second = store.keep(ReplyParts(one.body, one.cuts));
    EXPECT_TRUE(serve(store, first, 1));
    store.forget_all();
    EXPECT_EQ(store.kept(), 0u);
    EXPECT_EQ(store.kept_bytes(), 0u);
    EXPECT_FALSE(serve(store, first, 2));
    EXPECT_FALSE(serve(store, second, 1));
    // A later reply never takes an id that the gone page may still ask for.
    const std::uint64_t later = store.keep(ReplyParts(one.body, one.cuts));
    EXPECT_NE(later, first);
    EXPECT_NE(later, second);
    EXPECT_FALSE(serve(store, later, one.cuts.size() + 1)); // past the last part
    EXPECT_TRUE(serve(store, later, 1));
}

} // namespace
} // namespace quillmarsh::testing
