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
        {3.0, "3.0"},       {0.5, "0.5"},         {-0.5, "-0.5"},       {0.0, "0.0"},
        {-0.0, "-0.0"},     {1e21, "1e21"},       {1e-7, "1e-7"},       {1.5e-7, "1.5e-7"},
        {0.00001, "0.00001"}, {0.1 + 0.2, "0.30000000000000004"}, {1e15, "1000000000000000.0"},
        {1e16, "1e16"},     {123.456, "123.456"}, {1.5e300, "1.5e300"}, {12345678.9, "12345678.9"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(double_text(c.value), c.expected) << c.expected;
}

TEST(NumberText, IntegersStayPlain) {
    EXPECT_EQ(number_text(Json::parse("42")), "42");
    EXPECT_EQ(number_text(Json::parse("-7")), "-7");
    EXPECT_EQ(number_text(Json::parse("18446744073709551615")), "18446744073709551615");
    EXPECT_EQ(number_text(Json::parse("42.0")), "42.0");
    EXPECT_EQ(number_text(Json::parse("1e21")), "1e21");
    EXPECT_EQ(number_text(Json("text")), "");
}

TEST(PlainDecimalText, NeverAnExponent) {
    EXPECT_EQ(plain_decimal_text(900.0), "900");
    EXPECT_EQ(plain_decimal_text(1000.0 / 3.0), "333.3333333333333");
    EXPECT_EQ(plain_decimal_text(1e21), "1000000000000000000000");
    EXPECT_EQ(plain_decimal_text(0.25), "0.25");
    EXPECT_EQ(plain_decimal_text(-0.0), "0");
}

TEST(Quoted, EscapesOnlyQuoteBackslashAndControls) {
    std::string out;
    append_quoted(out, "a\"b\\c\b\f\n\r\t\x01\x1f\x7f\xC3\xA9/");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9/\"");
}

TEST(Writers, CompactAndPrettyLayouts) {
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

}  // namespace
}  // namespace larkspur::platform::json

namespace larkspur::platform::json {
namespace {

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
