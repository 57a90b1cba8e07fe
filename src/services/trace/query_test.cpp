// Tests of the field accessor and of reading a followed value as a number.
#include "services/trace/query.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace larkspur::services::trace {
namespace {

using platform::json::Json;

TEST(SqlPath, QuotesEverySegmentAndEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"payload.id", R"(c["payload"]["id"])"},
        {"CorrelationId", R"(c["CorrelationId"])"},
        {"", R"(c[""])"},
        {"a..b", R"(c["a"][""]["b"])"},
        {"a.", R"(c["a"][""])"},
        {R"(say"hi")", R"(c["say\"hi\""])"},
        {R"(back\slash)", R"(c["back\\slash"])"},
        {R"(both\")", R"(c["both\\\""])"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(sql_path(path), expected) << path;
}

using cosmos::QueryParameter;

TEST(FollowQuery, AddsTheNumberParameterOnlyForWholeNumberTexts) {
    const std::string both = R"(SELECT * FROM c WHERE c["payload_id"] = @v OR c["payload_id"] = @n)";
    const std::string text_only = R"(SELECT * FROM c WHERE c["payload_id"] = @v)";
    struct Case {
        std::string value;
        std::string text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"42", both, 42.0},       {"-0.5", both, -0.5},   {".5", both, 0.5},
        {" 42", text_only, {}},   {"4 2", text_only, {}}, {"42 ", text_only, {}},
        {"1e400", text_only, {}}, {"NaN", text_only, {}}, {"abc", text_only, {}},
    };
    for (const Case& c : cases) {
        const cosmos::Query query = follow_query("payload_id", c.value, false);
        EXPECT_EQ(query.text, c.text) << c.value;
        std::vector<QueryParameter> expected = {{.name = "@v", .value = Json(c.value)}};
        if (c.number) expected.push_back({.name = "@n", .value = Json(*c.number)});
        EXPECT_EQ(query.parameters, expected) << c.value;
        if (c.number) {
            EXPECT_TRUE(query.parameters[1].value.is_number_float()) << c.value;
        }
    }
}

TEST(FollowQuery, FragmentSearchTestsForStringsIgnoringCase) {
    const cosmos::Query query = follow_query("CorrelationId", "42", true);
    EXPECT_EQ(query.text,
              R"(SELECT * FROM c WHERE IS_STRING(c["CorrelationId"]) AND CONTAINS(c["CorrelationId"], @v, true))");
    EXPECT_EQ(query.parameters, (std::vector<QueryParameter>{{.name = "@v", .value = Json("42")}}));
    EXPECT_EQ(follow_query(R"(a"b)", "x", false).text, R"(SELECT * FROM c WHERE c["a\"b"] = @v)");
}

TEST(SqlPaths, GivesEveryFormOfAPathWithFullStopsNestedFirst) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"id", {R"(c["id"])"}},
        {"", {R"(c[""])"}},
        {"trace.id", {R"(c["trace"]["id"])", R"(c["trace.id"])"}},
        {"a.b.c", {R"(c["a"]["b"]["c"])", R"(c["a"]["b.c"])", R"(c["a.b"]["c"])", R"(c["a.b.c"])"}},
        {"a..b", {R"(c["a"][""]["b"])", R"(c["a"][".b"])", R"(c["a."]["b"])", R"(c["a..b"])"}},
        {R"(say"hi".x)", {R"(c["say\"hi\""]["x"])", R"(c["say\"hi\".x"])"}},
        // Past three members only the one-member-per-segment form goes on: 12 forms, not 2^4 = 16.
        {"a.b.c.d.e",
         {R"(c["a"]["b"]["c"]["d"]["e"])", R"(c["a"]["b"]["c.d.e"])", R"(c["a"]["b.c"]["d.e"])",
          R"(c["a"]["b.c.d"]["e"])", R"(c["a"]["b.c.d.e"])", R"(c["a.b"]["c"]["d.e"])", R"(c["a.b"]["c.d"]["e"])",
          R"(c["a.b"]["c.d.e"])", R"(c["a.b.c"]["d"]["e"])", R"(c["a.b.c"]["d.e"])", R"(c["a.b.c.d"]["e"])",
          R"(c["a.b.c.d.e"])"}},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(sql_paths(path), expected) << path;
        EXPECT_EQ(sql_paths(path).front(), sql_path(path)) << path;
    }
}

TEST(FollowQuery, MatchesEachFormOfAPathWithFullStops) {
    const std::string nested = R"(c["trace"]["id"])";
    const std::string flat = R"(c["trace.id"])";
    EXPECT_EQ(follow_query("trace.id", "T-0003", false).text,
              "SELECT * FROM c WHERE " + nested + " = @v OR " + flat + " = @v");
    const cosmos::Query number = follow_query("trace.id", "42", false);
    EXPECT_EQ(number.text, "SELECT * FROM c WHERE " + nested + " = @v OR " + nested + " = @n OR " + flat + " = @v OR " +
                               flat + " = @n");
    EXPECT_EQ(number.parameters,
              (std::vector<QueryParameter>{{.name = "@v", .value = Json("42")}, {.name = "@n", .value = Json(42.0)}}));
    const cosmos::Query fragment = follow_query("trace.id", "t-00", true);
    EXPECT_EQ(fragment.text, "SELECT * FROM c WHERE (IS_STRING(" + nested + ") AND CONTAINS(" + nested +
                                 ", @v, true)) OR (IS_STRING(" + flat + ") AND CONTAINS(" + flat + ", @v, true))");
    EXPECT_EQ(fragment.parameters, (std::vector<QueryParameter>{{.name = "@v", .value = Json("t-00")}}));
}

TEST(DecimalNumber, AcceptsWholeFiniteLiteralsOnly) {
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"42", 42.0},
        {"-0.5", -0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"+3", 3.0},
        {"1e5", 1e5},
        {"1E+5", 1e5},
        {"2.5e-3", 2.5e-3},
        {"007", 7.0},
        {"1e-400", 0.0},
        {"0e999999", 0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {" 42", std::nullopt},
        {"4 2", std::nullopt},
        {"42 ", std::nullopt},
        {"1e400", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        {"0.00001e400", std::nullopt},
        {"NaN", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"Infinity", std::nullopt},
        {"-inf", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {"+-1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"\u0664\u0662", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(decimal_number(text), expected) << text;
    const auto negative_zero = decimal_number("-1e-400");
    ASSERT_TRUE(negative_zero);
    EXPECT_TRUE(std::signbit(*negative_zero));
}

}  // namespace
}  // namespace larkspur::services::trace
