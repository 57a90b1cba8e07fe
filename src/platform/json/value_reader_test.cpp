// parse_json: the nesting limit, lone surrogate escapes, texts that are not JSON.
#include "platform/json/value_reader.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace larkspur::platform::json {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReplaceLoneSurrogateEscapes, Table) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(["\ud800"])", R"(["\ufffd"])"},
        {R"(["\uDFFF"])", R"(["\ufffd"])"},
        {R"(["a\ud83d\ude00b"])", R"(["a\ud83d\ude00b"])"},          // a pair is kept
        {R"(["\ud83D\uDE00"])", R"(["\ud83D\uDE00"])"},              // in either letter case
        {R"(["\ude00\ud83d"])", R"(["\ufffd\ufffd"])"},              // low before high: both lone
        {R"(["\ud800\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},  // a lone high, then a pair
        {R"(["\ud800\n"])", R"(["\ufffd\n"])"},
        {R"(["\ud800\u0041"])", R"(["\ufffd\u0041"])"},
        {R"(["\\ud800"])", R"(["\\ud800"])"},  // an escaped backslash, then text
        {R"(["\"\ud800"])", R"(["\"\ufffd"])"},
        {R"({"\udc00": 1})", R"({"\ufffd": 1})"},  // keys are strings too
        {R"(["\ud800)", R"(["\ufffd)"},            // unterminated
        {R"(["\ud8"])", R"(["\ud8"])"},            // too short to be an escape
        {R"(\ud800)", R"(\ud800)"},                // outside a string
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_lone_surrogate_escapes(c.text), c.expected) << c.text;
}

TEST(ParseJson, LoneSurrogatesReadAsTheReplacementCharacter) {
    const auto page = parse_json(R"({"Documents": [{"id": "a", "t": "x\ud800y"}, {"id": "b", "t": "\ud83d\ude00"}]})");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ((*page)["Documents"][0]["t"], "x\xEF\xBF\xBDy");
    EXPECT_EQ((*page)["Documents"][1]["t"], "\xF0\x9F\x98\x80");
}

TEST(ParseJson, NestingIsLimited) {
    const struct {
        std::string text;
        std::optional<ValueFault> fault;
    } cases[] = {
        {nested_arrays(kMaxValueNesting), std::nullopt},
        {nested_arrays(kMaxValueNesting + 1), ValueFault::TooDeep},
        {nested_arrays(200000), ValueFault::TooDeep},
        {std::string(200000, '['), ValueFault::TooDeep},                       // refused before the rest is read
        {"[\"" + std::string(1000, '[') + "\"]", std::nullopt},                // brackets inside a text do not count
        {std::string(200, '{') + std::string(200, '}'), ValueFault::NotJson},  // keys missing
    };
    for (const auto& c : cases) {
        const auto value = parse_json(c.text);
        if (c.fault) {
            ASSERT_FALSE(value.has_value()) << c.text.size();
            EXPECT_EQ(value.error(), *c.fault) << c.text.size();
        } else {
            EXPECT_TRUE(value.has_value()) << c.text.size();
        }
    }
    std::string objects;
    for (std::size_t level = 1; level < kMaxValueNesting; ++level) objects += R"({"a":)";
    objects += "{}" + std::string(kMaxValueNesting - 1, '}');
    EXPECT_TRUE(parse_json(objects).has_value());
    EXPECT_EQ(parse_json("[" + objects + "]").error(), ValueFault::TooDeep);
}

TEST(ParseJson, TextsThatAreNotJson) {
    for (const char* text : {"", "  ", "<html>", "{\"a\": 1", "[1] 2", "\"\xC3\"", "[\"\\u12\"]", "[\"\\uZZZZ\"]"}) {
        const auto value = parse_json(text);
        ASSERT_FALSE(value.has_value()) << text;
        EXPECT_EQ(value.error(), ValueFault::NotJson) << text;
    }
    EXPECT_EQ(parse_json(" {\"a\": [1, 2.5, null]} \n"), Json::parse(R"({"a": [1, 2.5, null]})"));
}

}  // namespace
}  // namespace larkspur::platform::json
