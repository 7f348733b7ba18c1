// The fast reading of the page's usual arguments gives exactly what the full reading gives, and
// leaves every other text to it: compared on a table of texts and on random ones. And the kinds
// that only the shell's services decode, over arguments that a service was called with.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arguments.h"

namespace quillmarsh::testing {
namespace {

using nlohmann::json;

// What the full reading makes of `text`, for texts without floating-point numbers (which it
// keeps as their text instead): nlohmann's own DOM.
json full_reading(const std::string& text) {
    // The null callback and allow_exceptions=false make malformed text yield a discarded value
    // instead of throwing; the random test relies on is_discarded() for that.
    return json::parse(text, nullptr, false);
}

// Texts that the fast reading must take. Its result must equal the full reading's, and each
// top-level value must also be of the same kind.
TEST(PlainArguments, ReadAsTheFullReadingDoes) {
    // These rows cover the 64-bit limits (18446744073709551615 only fits as unsigned), every
    // escape including a surrogate pair, empty lists, a repeated key, whitespace around every
    // token, and a key spelled with an escape.
    const std::vector<std::string> read = {
        R"({})",
        R"({"id":"p1","title":"T","content":null,"position":0})",
        R"({"position":-2147483648,"big":9223372036854775807,"huge":18446744073709551615})",
        R"({"neg":-9223372036854775808,"zero":-0})",
        R"({"text":"\"\\\/\b\f\n\r\t\u0000\u001f\u00e9\ud83d\ude00 ☃"})",
        R"({"tags":["a","b",""],"data":[0,255,7],"mixed":[true,null,"x",-1],"none":[]})",
        R"({"a":1,"a":"last"})",
        "  {\n\t\"spaced\" :\r\n true } \n",
        R"({"\u0063ontent":"key written with an escape"})",
    };
    for (const std::string& text : read) {
        SCOPED_TRACE(text);
        json fast;
        ASSERT_TRUE(read_plain_object(text, fast));
        const json full = full_reading(text);
        EXPECT_EQ(fast, full);
        // nlohmann's operator== compares numbers of different kinds by value, so a signed 1 equals
        // an unsigned 1. The kind of each value is therefore checked on its own.
        for (const auto& [key, value] : full.items()) { // the same kinds of number, too
            if (key != "zero") {                        // -0: 0 either way, see the header
                EXPECT_EQ(fast.at(key).type(), value.type()) << key;
            }
        }
    }
    // Texts that the fast reading must decline. Some of them the full reading takes, such as
    // floats and nested values; the rest are malformed, such as a lone surrogate, raw control
    // bytes, invalid UTF-8, trailing text or a comma, single quotes, and a leading zero.
    const std::vector<std::string> left = {
        "",
        "null",
        R"(["not","an","object"])",
        R"({"float":1.5})",
        R"({"exponent":1e2})",
        R"({"nested":{"a":1}})",
        R"({"deep":[[1]]})",
        R"({"too big":18446744073709551616})",
        R"({"lone":"\ud800"})",
        "{\"raw control\":\"a\x01b\"}",
        "{\"raw tab\":\"a\tb\"}",
        "{\"bad utf-8\":\"\xff\"}",
        R"({"a":1} trailing)",
        R"({"a":1,})",
        R"({'a':1})",
        R"({"a":01})",
    };
    for (const std::string& text : left) {
        SCOPED_TRACE(text);
        // The sentinel shows that a declined text leaves the output as it was, with no partial
        // object written into it.
        json fast = "untouched";
        EXPECT_FALSE(read_plain_object(text, fast));
        EXPECT_EQ(fast, "untouched");
    }
}

// Random objects of the kinds read fast, written compactly or spread out, and random byte
// changes to them: whatever the fast reading takes, the full reading reads alike; whatever the
// full reading refuses, the fast reading leaves.
TEST(PlainArguments, AgreeWithTheFullReadingOnRandomTexts) {
    // A fixed seed gives the same texts on every run, so a failure can be replayed.
    std::mt19937 random(20261216);
    // The pieces force escaping in keys and strings (quote, backslash, newline, control byte),
    // include multibyte characters, and include "},{", which looks like structure only outside a
    // string.
    const std::string pieces[] = {"a", "é", "\"", "\\", "\n", "\x01", "☃", "😀", " ", "},{"};
    const auto random_text = [&] {
        std::string text;
        // From zero to five pieces, so the empty key and the empty string occur too.
        for (int i = static_cast<int>(random() % 6); i > 0; --i)
            text += pieces[random() % std::size(pieces)];
        return text;
    };
    // The lambda recurses through self. Only depth 0 and 1 add items, so a list holds at most
    // lists of its own, and those stay empty. Nested lists and 1.5 are kinds the fast reading must
    // decline. random() yields 32 bits, so the integers span -2^31 to 2^31-1.
    const auto random_value = [&](int depth, auto& self) -> json {
        switch (random() % 6) {
        case 0:
            return random_text();
        case 1:
            return static_cast<std::int64_t>(random()) - (1LL << 31);
        case 2:
            return random() % 2 == 0;
        case 3:
            return nullptr;
        case 4: {
            json list = json::array();
            for (int i = static_cast<int>(random() % 4); i > 0 && depth < 2; --i)
                list.push_back(self(depth + 1, self));
            return list;
        }
        default:
            return 1.5;
        }
    };
    // Replacement bytes that break the structure or the escapes, plus a raw control byte and a
    // lone 0xc3 lead byte that makes the UTF-8 invalid.
    constexpr std::string_view changes = "{}[]\",:\\x0\x01\xc3";
    int read_fast = 0;
    for (int round = 0; round < 3000; ++round) {
        json object = json::object();
        for (int i = static_cast<int>(random() % 5); i > 0; --i)
            object[random_text()] = random_value(0, random_value);
        std::string text = object.dump(random() % 2 == 0 ? -1 : 2, ' ', random() % 2 == 0);
        // In about one round of three, a single byte is replaced.
        if (random() % 3 == 0 && !text.empty()) // now and then a byte changed
            text[random() % text.size()] = changes[random() % changes.size()];
        SCOPED_TRACE(text);
        json fast;
        const bool taken = read_plain_object(text, fast);
        const json full = full_reading(text);
        // When the full reading refuses, the fast one must refuse. When the full reading accepts
        // but the fast one declines, nothing is checked. Only a text the fast reading takes must
        // match.
        if (full.is_discarded()) {
            EXPECT_FALSE(taken);
        } else if (taken) {
            ++read_fast;
            EXPECT_EQ(fast, full);
        }
    }
    // More than 1000 of the 3000 rounds must be taken, so the agreement is not reached by
    // declining nearly everything.
    EXPECT_GT(read_fast, 1000); // most of them were read fast
}

// The command queue's quick look at the argument that names a record: only a text given once
// under the key, at the top of a valid object, names one; anything else names none.
TEST(ObjectText, FindsATextGivenOnceAtTheTopOfAnObject) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"({"title":"t","id":"p1"})", "p1"},
        {R"({"\u0069d":"p\"1"})", "p\"1"},
        {R"({"id":""})", ""},
        {R"({"id":"p1","position":1.5e3})", "p1"},
        {R"({"id":1})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":"p1","id":"p2"})", std::nullopt},
        {R"({"inner":{"id":"p1"}})", std::nullopt},
        {R"(["id","p1"])", std::nullopt},
        {R"({"id":"p1")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, named] : cases)
        EXPECT_EQ(object_text(text, "id"), named) << text;
}

// What a decoder gave: "ok " and the value as JSON ("ok none" for none), or "error " and the
// rejection.
template <typename T>
std::string outcome(const ErrorOr<T>& decoded) {
    if (decoded.is_error())
        return "error " + decoded.error().message();
    // if constexpr picks the formatting at compile time from the decoder's result type, so one
    // helper serves every decoder below.
    if constexpr (std::is_same_v<T, CallArguments>) {
        return "ok " + decoded.value().root().dump();
    } else if constexpr (std::is_same_v<T, std::optional<std::vector<CallArguments>>>) {
        // An empty optional list prints "ok none", unlike an empty list, which prints "ok []".
        if (!decoded.value())
            return "ok none";
        json roots = json::array();
        for (const CallArguments& element : *decoded.value())
            roots.push_back(element.root());
        return "ok " + roots.dump();
    } else if constexpr (std::is_same_v<T, std::optional<bool>> ||
                         std::is_same_v<T, std::optional<std::int64_t>> ||
                         std::is_same_v<T, std::optional<double>>) {
        return decoded.value() ? "ok " + json(*decoded.value()).dump() : "ok none";
    } else {
        // Any other value, such as the text from decode_string_or_bytes, is dumped as JSON, so
        // "hi" prints with its quotes.
        return "ok " + json(decoded.value()).dump();
    }
}

TEST(ServiceArguments, OptionalBooleansTextOrBytesAndNestedObjects) {
    const CallArguments args(json::parse(R"({"on": true, "off": null, "word": "yes", "one": 1,
        "text": "hi", "bytes": [104, 105], "big": [256], "float": 1.5, "list": [],
        "options": {"append": "yes", "create": false}})"));
    // A site joins the arguments, the command name and the key; rejections quote them as "Invalid
    // argument `key` of command `write_file`: …".
    const auto at = [&](std::string_view key) { return ArgumentSite{args, "write_file", key}; };
    // release_value presumes the decoding succeeded, which holds for the object under "options".
    const CallArguments options = decode_optional_object(at("options")).release_value();
    const auto in_options = [&](std::string_view key) {
        // The fourth field is the parent key; messages then show the path as "options.append".
        return ArgumentSite{options, "write_file", key, "options"};
    };
    const std::string refused = "error Invalid argument `";
    const std::string bytes = "a string or a list of byte values (integers from 0 to 255)";
    struct Case {
        std::string name;
        std::function<std::string()> decode;
        std::string expected;
    };
    // A null boolean and an absent key both decode to none. The byte list 104, 105 decodes to
    // "hi", and 256 is refused with its position. A missing required key has its own message. An
    // absent optional object decodes to an empty object, not to none.
    const Case cases[] = {
        {"true", [&] { return outcome(decode_optional_bool(at("on"))); }, "ok true"},
        {"null", [&] { return outcome(decode_optional_bool(at("off"))); }, "ok none"},
        {"absent", [&] { return outcome(decode_optional_bool(at("none"))); }, "ok none"},
        {"a text for a boolean", [&] { return outcome(decode_optional_bool(at("word"))); },
         refused + "word` of command `write_file`: invalid type: string \"yes\", expected a "
                   "boolean or null"},
        {"a number for a boolean", [&] { return outcome(decode_optional_bool(at("one"))); },
         refused + "one` of command `write_file`: invalid type: integer `1`, expected a boolean "
                   "or null"},
        {"a text as bytes", [&] { return outcome(decode_string_or_bytes(at("text"))); },
         "ok \"hi\""},
        {"a byte list", [&] { return outcome(decode_string_or_bytes(at("bytes"))); }, "ok \"hi\""},
        {"a byte too big", [&] { return outcome(decode_string_or_bytes(at("big"))); },
         refused + "big` of command `write_file`: invalid value: integer `256` at position 0, "
                   "expected an integer from 0 to 255"},
        {"a number for bytes", [&] { return outcome(decode_string_or_bytes(at("float"))); },
         refused +
             "float` of command `write_file`: invalid type: floating point `1.5`, "
             "expected " +
             bytes},
        {"no bytes", [&] { return outcome(decode_string_or_bytes(at("none"))); },
         refused + "none` of command `write_file`: the required key is missing"},
        {"absent object", [&] { return outcome(decode_optional_object(at("none"))); }, "ok {}"},
        {"a list for an object", [&] { return outcome(decode_optional_object(at("list"))); },
         refused + "list` of command `write_file`: invalid type: list, expected an object or "
                   "null"},
        {"a nested boolean", [&] { return outcome(decode_optional_bool(in_options("create"))); },
         "ok false"},
        {"a nested text for a boolean",
         [&] { return outcome(decode_optional_bool(in_options("append"))); },
         refused + "options.append` of command `write_file`: invalid type: string \"yes\", "
                   "expected a boolean or null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decode(), c.expected) << c.name;
}

// Numbers and lists of objects, from a service's arguments (nlohmann's own floating point) and
// from a command's (floating point kept as the text the page wrote).
TEST(ServiceArguments, NumbersLengthsAndListsOfObjects) {
    // Parsed by nlohmann, so 9223372036854775808 is held as an unsigned integer and -2.5 as a
    // double.
    const CallArguments service(json::parse(R"({"x": 12, "fraction": -2.5, "word": "7",
        "off": null, "max": 9223372036854775807, "beyond": 9223372036854775808,
        "filters": [{"name": "Text"}, {}], "one": [5], "flat": {"name": "Text"}})"));
    // Kept as the text the page wrote, so 1e3 and a 30-digit integer reach the decoders in their
    // written form.
    const CallArguments command(CommandArgs{CommandArgs::Kind::Json, R"({"exponent": 1e3,
        "wide": 123456789012345678901234567890})"});
    const auto at = [](const CallArguments& args, std::string_view key) {
        return ArgumentSite{args, "truncate", key};
    };
    const std::string refused = "error Invalid argument `";
    struct Case {
        std::string name;
        std::function<std::string()> decode;
        std::string expected;
    };
    // An integer decoded as a number prints as 12.0 because the result is a double, and 1e3 from
    // the command's text becomes 1000.0. The largest signed 64-bit value is taken and one more is
    // refused. The 30-digit integer is refused, quoting its digits as written. A fraction is
    // refused as a length, and a non-object list element is refused with its position.
    const Case cases[] = {
        {"an integer as a number",
         [&] { return outcome(decode_optional_number(at(service, "x"))); }, "ok 12.0"},
        {"a fraction", [&] { return outcome(decode_optional_number(at(service, "fraction"))); },
         "ok -2.5"},
        {"a number as written",
         [&] { return outcome(decode_optional_number(at(command, "exponent"))); }, "ok 1000.0"},
        {"a number written as a text",
         [&] { return outcome(decode_optional_number(at(service, "word"))); },
         refused + "word` of command `truncate`: invalid type: string \"7\", expected a number "
                   "or null"},
        {"no number", [&] { return outcome(decode_optional_number(at(service, "off"))); },
         "ok none"},
        {"the largest length", [&] { return outcome(decode_optional_int64(at(service, "max"))); },
         "ok 9223372036854775807"},
        {"a length beyond 64 bits",
         [&] { return outcome(decode_optional_int64(at(service, "beyond"))); },
         refused + "beyond` of command `truncate`: invalid value: integer "
                   "`9223372036854775808`, expected a 64-bit integer or null"},
        {"a length beyond any integer",
         [&] { return outcome(decode_optional_int64(at(command, "wide"))); },
         refused + "wide` of command `truncate`: invalid value: integer "
                   "`123456789012345678901234567890`, expected a 64-bit integer or null"},
        {"a fraction for a length",
         [&] { return outcome(decode_optional_int64(at(service, "fraction"))); },
         refused + "fraction` of command `truncate`: invalid type: floating point `-2.5`, "
                   "expected a 64-bit integer or null"},
        {"no length", [&] { return outcome(decode_optional_int64(at(service, "none"))); },
         "ok none"},
        {"a list of objects",
         [&] { return outcome(decode_optional_object_list(at(service, "filters"))); },
         R"(ok [{"name":"Text"},{}])"},
        {"no list", [&] { return outcome(decode_optional_object_list(at(service, "off"))); },
         "ok none"},
        {"a list holding a number",
         [&] { return outcome(decode_optional_object_list(at(service, "one"))); },
         refused + "one` of command `truncate`: invalid type: integer `5` at position 0, "
                   "expected an object"},
        {"an object for a list",
         [&] { return outcome(decode_optional_object_list(at(service, "flat"))); },
         refused + "flat` of command `truncate`: invalid type: object, expected a list of "
                   "objects or null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decode(), c.expected) << c.name;
}

} // namespace
} // namespace quillmarsh::testing
