// The store's LIKE against the engine's own: the same answer for tricky patterns and texts
// (wildcards, anchors, letters outside ASCII, ill-formed UTF-8), for a seeded random sweep, and,
// through SQL on two connections, the same NULL, BLOB, NUL-byte, ESCAPE and limit behaviour; and
// the store's lower() giving the engine's results.
#include "database/like.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillmarsh::testing {
namespace {

// The engine's answer for NUL-free strings: sqlite3_strlike is its LIKE matcher (ASCII letters
// without regard to case) with no escape character.
bool engine_like(const std::string& pattern, const std::string& text) {
    return sqlite3_strlike(pattern.c_str(), text.c_str(), 0) == 0;
}

void expect_same_as_engine(LikeMatcher& matcher, const std::string& pattern,
                           const std::string& text) {
    EXPECT_EQ(matcher.matches(pattern, text), engine_like(pattern, text))
        << "pattern [" << pattern << "] text [" << text << "]";
}

TEST(LikeMatcher, AgreesWithTheEngineOnTrickyCases) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"", "a"},
        {"%", ""},
        {"%%", ""},
        {"_", ""},
        {"_", "a"},
        {"_", "ab"},
        {"%needle%", "haystack with a NEEDLE inside"},
        {"%needle%", "needl"},
        {"%needle%", "needle"},
        {"needle%", "needles"},
        {"needle%", "a needle"},
        {"%needle", "the needle"},
        {"%needle", "needle!"},
        {"needle", "NeEdLe"},
        // Texts long enough for the sixteen-at-once screening, with the piece in either case.
        {"%needle%", "a long haystack that hides its NEEDLE in the middle of the text"},
        {"%needle%", "a long haystack that hides its NEEDLX in the middle of the text"},
        {"%needle%", "a long haystack that hides its NEEXLE in the middle of the text"},
        {"%@x%", "0123456789abcdef0123456789`X......"},
        {"%[%", "0123456789abcdef0123456789{"},
        {"a%b%c", "abc"},
        {"a%b%c", "aXbYc"},
        {"a%b%c", "acb"},
        {"a%b%c", "abcb"},
        {"%a%a%", "a"},
        {"%a%a%", "aa"},
        {"%ab%ab", "abab"},
        {"%ab%ab", "ababa"},
        {"%%x%%", "yxy"},
        {"_%", ""},
        {"_%", "é"},
        {"%_", "x"},
        {"%_%_%", "é"},
        {"%_%_%", "éé"},
        {"%a_c%", "xxabcxx"},
        {"%a_c%", "xxaéc"},
        {"%a_c%", "xxa€c"},
        {"%a_c%", "xxa😀c"},
        {"%a__c%", "a😀c"},
        {"_é_", "aéb"},
        {"%é%", "É"},
        {"%É%", "É"},
        {"%é%", "é"},
        {"%i̇%", "İ"},
        {"%i̇%", "i̇"},
        {"%σ%", "ς"},
        {"%ς%", "ς"},
        {"%σ%", "Σ"},
        {"%@%", "`"},
        {"%[%", "{"},
        {"%\\%", "a\\b"},
        {"%\"%", "\""},
        // Ill-formed UTF-8: stray continuation bytes, cut sequences, overlong forms, surrogates,
        // U+FFFE, and bytes the engine reads as U+FFFD.
        {"%\x80%", "\xC3\x80"},
        {"%\x80%", "a\x80"},
        {"%\x80\x80%", "a\x80\x80"},
        {"%\xC3%", "\xC3\x80"},
        {"%\xC3%", "\xC3 "},
        {"%\xC3", "a\xC3"},
        {"%\xEF\xBF\xBD%", "\xC0\x80"},
        {"%\xEF\xBF\xBD%", "\xED\xA0\x80"},
        {"%\xEF\xBF\xBD%", "\xEF\xBF\xBE"},
        {"%\xEF\xBF\xBE%", "\xEF\xBF\xBD"},
        {"%\xFF%", "\xFE"},
        {"%\xE2\x80\x80%", "\xC2\x80\x80"},
        {"%\xC2\x80\x80%", "\xE2\x80\x80"},
        {"_", "\xC3\x80\x80\x80"},
        {"__", "\xC3\x80\x80\x80"},
        {"_", "\x80\x80"},
        {"%a%", "\xC3"
                "a"},
        {"é%", "\xC3\xA9\x80"},
        {"%é", "x\xC3\xA9\x80"},
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
    };
    LikeMatcher matcher;
    for (const auto& [pattern, text] : cases)
        expect_same_as_engine(matcher, pattern, text);
}

// Random patterns and texts over small alphabets, so that matches are common. The first sweep
// uses only well-formed pieces (the byte-search path), the second mixes in ill-formed ones.
TEST(LikeMatcher, AgreesWithTheEngineOnARandomSweep) {
    std::vector<std::string> plain = {"a", "A", "b", "é", "É", "σ", "€", "😀", " "};
    std::vector<std::string> mixed = plain;
    for (const char* piece : {"\x80", "\xC3", "\xFF", "\xC0\x80", "\xEF\xBF\xBD", "\xEF\xBF\xBE"})
        mixed.emplace_back(piece);

    std::mt19937 random(20261216);
    LikeMatcher matcher;
    const auto draw = [&random](const std::vector<std::string>& alphabet, bool wildcards,
                                std::size_t max_pieces) {
        std::string out;
        const std::size_t count = random() % (max_pieces + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t pick = random() % (alphabet.size() + (wildcards ? 3 : 0));
            if (pick < alphabet.size())
                out += alphabet[pick];
            else
                out += pick == alphabet.size() + 2 ? '_' : '%';
        }
        return out;
    };
    for (const std::vector<std::string>* alphabet : {&plain, &mixed}) {
        for (int i = 0; i < 3000; ++i) {
            const std::string pattern = draw(*alphabet, true, 6);
            // Texts long enough now and then for the sixteen-byte screening to run.
            const std::string text = draw(*alphabet, false, i % 4 == 0 ? 48 : 8);
            expect_same_as_engine(matcher, pattern, text);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

struct Connection {
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Closer> handle;

    explicit Connection(bool ours) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        handle.reset(db);
        if (ours) {
            EXPECT_EQ(register_lower_function(db), SQLITE_OK);
            EXPECT_EQ(register_like_function(db), SQLITE_OK);
        }
    }

    // Runs `sql` with the given values bound (a null optional binds NULL, `blob` binds the
    // second value as a BLOB) and describes the one result: "NULL", the integer, "text " and
    // the text, or "error: " and the engine's message.
    std::string run(const char* sql, const std::vector<std::optional<std::string>>& values,
                    bool blob = false) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(handle.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(handle.get());
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (!values[i])
                sqlite3_bind_null(raw, index);
            else if (blob && i == 1)
                sqlite3_bind_blob(raw, index, values[i]->data(),
                                  static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(raw, index, values[i]->data(),
                                  static_cast<int>(values[i]->size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(raw) != SQLITE_ROW)
            return std::string("error: ") + sqlite3_errmsg(handle.get());
        switch (sqlite3_column_type(raw, 0)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int(raw, 0));
        default:
            return std::string("text ") +
                   reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        }
    }
};

TEST(LikeFunction, BehavesAsTheEngineThroughSql) {
    Connection ours(true);
    Connection engine(false);
    using Values = std::vector<std::optional<std::string>>;
    const std::string nul_text("ab\0cd", 5);
    const std::vector<std::pair<Values, bool>> cases = {
        {{"%b%", "abc"}, false},
        {{std::nullopt, "abc"}, false},
        {{"%", std::nullopt}, false},
        {{"%c%", nul_text}, false}, // the text ends at its NUL
        {{"%b%", nul_text}, false},
        {{std::string("a\0z", 3), "a"}, false}, // and so does the pattern
        {{"%b%", "abc"}, true},                 // a BLOB operand
        {{std::string(50'000, '%'), "x"}, false},
        {{std::string(50'001, '%'), "x"}, false},
        {{std::string(50'001, '%'), std::nullopt}, false}, // the limit is checked first
    };
    for (const auto& [values, blob] : cases) {
        EXPECT_EQ(ours.run("SELECT ?2 LIKE ?1", values, blob),
                  engine.run("SELECT ?2 LIKE ?1", values, blob))
            << (values[0] ? values[0]->substr(0, 10) : "NULL") << " blob " << blob;
    }
    EXPECT_EQ(ours.run("SELECT ?1 LIKE ?2", {"x", std::string(50'001, 'x')}),
              "error: LIKE or GLOB pattern too complex");
    // The form with ESCAPE stays the engine's.
    EXPECT_EQ(ours.run("SELECT 'a%' LIKE 'a\\%' ESCAPE '\\'", {}), "1");
    EXPECT_EQ(ours.run("SELECT 'ab' LIKE 'a\\%' ESCAPE '\\'", {}), "0");
}

TEST(LowerFunction, BehavesAsTheEngineThroughSql) {
    Connection ours(true);
    Connection engine(false);
    std::string every_byte;
    for (int b = 1; b < 256; ++b)
        every_byte += static_cast<char>(b);
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false},
        {"", false},
        {"ABC xyz ÀÉÎ ΣΑ İ", false},
        {every_byte, false},
        {std::string("AB\0CD", 5), false},
        {"Q\xC3\x80Z", true},
    };
    // hex() shows every byte (a NUL too) and typeof() the kind of value.
    const char* sql =
        "SELECT typeof(lower(?2)) || ' ' || hex(lower(?2)) || ' ' || length(lower(?2))";
    for (const auto& [value, blob] : cases) {
        EXPECT_EQ(ours.run(sql, {std::nullopt, value}, blob),
                  engine.run(sql, {std::nullopt, value}, blob))
            << value.value_or("NULL");
    }
    EXPECT_EQ(ours.run("SELECT lower(42)", {}), "text 42");
}

} // namespace
} // namespace quillmarsh::testing
