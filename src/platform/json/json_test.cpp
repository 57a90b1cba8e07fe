// Tests of the number formatter and the JSON writers.
#include "platform/json/json.hpp"
#include "platform/json/shared_json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace larkspur::platform::json {
namespace {

TEST(DoubleText, ShortestFormWithPointOrExponent) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {3.0, "3.0"},
        {0.5, "0.5"},
        {-0.5, "-0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e21, "1e21"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.00001, "0.00001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {123.456, "123.456"},
        {1.5e300, "1.5e300"},
        {12345678.9, "12345678.9"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    // The streamed expected text names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(double_text(c.value), c.expected) << c.expected;
}

TEST(NumberText, IntegersStayPlain) {
    EXPECT_EQ(number_text(Json::parse("42")), "42");
    EXPECT_EQ(number_text(Json::parse("-7")), "-7");
    // The largest uint64 value must come out digit for digit, which a trip through a double could
    // not give.
    EXPECT_EQ(number_text(Json::parse("18446744073709551615")), "18446744073709551615");
    // "42.0" parses as a floating value, so it keeps its point through double_text even though it
    // is whole.
    EXPECT_EQ(number_text(Json::parse("42.0")), "42.0");
    EXPECT_EQ(number_text(Json::parse("1e21")), "1e21");
    EXPECT_EQ(number_text(Json("text")), "");
}

TEST(PlainDecimalText, NeverAnExponent) {
    EXPECT_EQ(plain_decimal_text(900.0), "900");
    EXPECT_EQ(plain_decimal_text(1000.0 / 3.0), "333.3333333333333");
    // Unlike double_text, 1e21 is spelled out in full.
    EXPECT_EQ(plain_decimal_text(1e21), "1000000000000000000000");
    EXPECT_EQ(plain_decimal_text(0.25), "0.25");
    // Negative zero loses its sign here, while double_text keeps "-0.0".
    EXPECT_EQ(plain_decimal_text(-0.0), "0");
}

TEST(Quoted, EscapesOnlyQuoteBackslashAndControls) {
    std::string out;
    // Besides the escaped classes, the input holds bytes that must pass through unchanged: 0x7f,
    // which lies above the control range, two non-ASCII bytes, and "/", which needs no escape.
    append_quoted(out, "a\"b\\c\b\f\n\r\t\x01\x1f\x7f\xC3\xA9/");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9/\"");
}

TEST(Writers, CompactAndPrettyLayouts) {
    // Keys are given out of order, and both writers emit them in byte order ("a", "b", "c"), since
    // the objects store them that way.
    const Json value = Json::parse(R"({"b":[1,2.5,{}],"a":{"x":null,"y":[]},"c":true})");
    EXPECT_EQ(write_compact(value), R"({"a":{"x":null,"y":[]},"b":[1,2.5,{}],"c":true})");
    EXPECT_EQ(write_pretty(value),
              "{\n"
              "  \"a\": {\n"
              "    \"x\": null,\n"
              "    \"y\": []\n"
              "  },\n"
              "  \"b\": [\n"
              "    1,\n"
              "    2.5,\n"
              "    {}\n"
              "  ],\n"
              "  \"c\": true\n"
              "}");
    EXPECT_EQ(write_pretty(Json::object()), "{}");
    EXPECT_EQ(write_pretty(Json("x")), "\"x\"");
}

// A writer that recursed once per level would need 200,000 stack frames for this input. The
// expected output is the input text itself.
TEST(Writers, AnyNestingIsWrittenWithoutRecursion) {
    constexpr std::size_t kDepth = 200000;
    const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
    const Json nested = Json::parse(arrays);
    EXPECT_EQ(write_compact(nested), arrays);
    const std::string pretty = write_pretty(Json::parse("[[[[1]]]]"));
    EXPECT_EQ(pretty, "[\n  [\n    [\n      [\n        1\n      ]\n    ]\n  ]\n]");
}

TEST(Writers, PrettyWithinALimitStopsThere) {
    const Json value = Json::parse(R"({"b":[1,{}],"a":"x"})");
    const std::string pretty = write_pretty(value);
    // The limit is inclusive: exactly the pretty size succeeds, and one byte less gives none.
    EXPECT_EQ(write_pretty_within(value, pretty.size()), pretty);
    EXPECT_EQ(write_pretty_within(value, pretty.size() - 1), std::nullopt);
    // A scalar of 6 bytes fits a limit of 6.
    EXPECT_EQ(write_pretty_within(Json("text"), 6), "\"text\"");

    // 20 KB of objects 10,000 levels deep would give some 100 MB of indentation.
    std::string deep;
    for (int level = 0; level < 10000; ++level) deep += R"({"a":)";
    deep += "1" + std::string(10000, '}');
    // The limit is 1 << 20, which is 1,048,576 bytes; writing gives up there instead of building
    // the whole indented text.
    EXPECT_EQ(write_pretty_within(Json::parse(deep), 1 << 20), std::nullopt);
}

}  // namespace
}  // namespace larkspur::platform::json

namespace larkspur::platform::json {
namespace {

// A copy points at the same stored value, yet equality compares content, so a different key order
// in the source still counts as equal. A default-constructed value holds null.
TEST(SharedJson, CopiesShareOneValueAndCompareByContent) {
    const SharedJson document(Json::parse(R"({"id":"a","n":[1,2]})"));
    const SharedJson copy = document;
    EXPECT_EQ(&copy.get(), &document.get());
    EXPECT_EQ(copy, document);
    EXPECT_EQ(SharedJson(Json::parse(R"({"n":[1,2],"id":"a"})")), document);  // another object, same value
    EXPECT_FALSE(SharedJson(Json::parse(R"({"id":"b"})")) == document);
    EXPECT_TRUE(SharedJson()->is_null());
    EXPECT_EQ(document->at("id"), "a");
}

}  // namespace
}  // namespace larkspur::platform::json
