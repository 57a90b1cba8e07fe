// Tests of path lookups and value texts.
#include "services/trace/document.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::trace {
namespace {

TEST(ValueAtPath, ComparesSegmentsWithLowerCasedMemberNames) {
    const Json doc = Json::parse(R"({
        "A": {"B": 1, "list": [{"x": 2}]},
        "ID": "upper", "id": "lower",
        "e": {"": 5},
        "\u00c9tat": "accented",
        "\u212aind": "kelvin sign", "Kilo": "capital", "kilo": "small", "zeta": "last"
    })");
    struct Case {
        std::string path;
        std::optional<Json> expected;
    };
    const Case cases[] = {
        {"a.b", Json(1)},
        {"A.b", std::nullopt},  // a capital in the path never matches
        {"a.B", std::nullopt},
        {"id", Json("upper")},       // of names equal once lower-cased, the first in byte order
        {"e.", Json(5)},             // empty segments are kept
        {"a.list.0", std::nullopt},  // arrays are never entered
        {"a.list.x", std::nullopt},
        {"\u00e9tat", Json("accented")},
        {"kilo", Json("capital")},
        {"kind", Json("kelvin sign")},  // a name starting with a non-ASCII letter that lowers to ASCII
        {"zeta", Json("last")},
        {"", std::nullopt},
        {"missing", std::nullopt},
        {"a.b.c", std::nullopt},
    };
    for (const Case& c : cases) {
        const Json* found = value_at_path(doc, c.path);
        if (c.expected) {
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_EQ(*found, *c.expected) << c.path;
        } else {
            EXPECT_EQ(found, nullptr) << c.path;
        }
    }
    EXPECT_EQ(value_at_path(Json::parse("[1]"), "a"), nullptr);
    ASSERT_NE(value_at_path(doc, "a"), nullptr);
    EXPECT_TRUE(value_at_path(doc, "a")->is_object());
}

TEST(ScalarText, GivesTextsOfPlainValuesOnly) {
    struct Case {
        Json value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(3), "3"},
        {Json(-7), "-7"},
        {Json(3.0), "3.0"},
        {Json(0.5), "0.5"},
        {Json(1e21), "1e21"},
        {Json::parse("18446744073709551615"), "18446744073709551615"},
        {Json("x"), "x"},
        {Json(""), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object({{"a", 1}}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(scalar_text(c.value), c.expected) << c.value.dump();
}

TEST(LastSegment, TakesTextAfterLastSeparator) {
    EXPECT_EQ(last_segment("payload.status", '.'), "status");
    EXPECT_EQ(last_segment("status", '.'), "status");
    EXPECT_EQ(last_segment("db/orders", '/'), "orders");
    EXPECT_EQ(last_segment("a.", '.'), "");
}

}  // namespace
}  // namespace larkspur::services::trace
