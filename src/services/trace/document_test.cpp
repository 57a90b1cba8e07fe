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

TEST(ValueAtPath, FindsMemberNamesThatHoldFullStops) {
    struct Case {
        const char* name;
        const char* doc;
        std::string path;
        std::optional<Json> expected;
    };
    const Case cases[] = {
        {"a flat name", R"({"trace.id": "T-1"})", "trace.id", Json("T-1")},
        {"a flat name with capitals", R"({"Trace.Id": "T-1"})", "trace.id", Json("T-1")},
        {"the nested form", R"({"trace": {"id": "T-2"}})", "trace.id", Json("T-2")},
        {"the nested form before the flat one", R"({"trace": {"id": "T-2"}, "trace.id": "T-1"})", "trace.id",
         Json("T-2")},
        {"the flat one where the nested member lacks it", R"({"trace": {"span": 1}, "trace.id": "T-1"})", "trace.id",
         Json("T-1")},
        {"the flat one where the nested member is no object", R"({"trace": "x", "trace.id": "T-1"})", "trace.id",
         Json("T-1")},
        {"a flat name inside an object", R"({"a": {"b.c": 1}})", "a.b.c", Json(1)},
        {"an object under a flat name", R"({"a.b": {"c": 2}})", "a.b.c", Json(2)},
        {"one name of three segments", R"({"a.b.c": 3})", "a.b.c", Json(3)},
        {"a → b.c before a.b → c", R"({"a": {"b.c": 1}, "a.b": {"c": 2}, "a.b.c": 3})", "a.b.c", Json(1)},
        {"a.b → c before a.b.c", R"({"a": {"b": {}}, "a.b": {"c": 2}, "a.b.c": 3})", "a.b.c", Json(2)},
        {"four segments in two names", R"({"attributes": {"http.response.status_code": 503}})",
         "attributes.http.response.status_code", Json(503)},
        {"an empty segment in a name", R"({"a.": {"b": 4}})", "a..b", Json(4)},
        {"a part of a name is not a name", R"({"trace.id": "T-1"})", "trace", std::nullopt},
        {"a flat name never lies across an array", R"({"a": [{"b": 1}], "x": {"a.b": [1]}})", "a.b", std::nullopt},
    };
    for (const Case& c : cases) {
        const Json doc = Json::parse(c.doc);
        const Json* found = value_at_path(doc, c.path);
        if (c.expected) {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(*found, *c.expected) << c.name;
        } else {
            EXPECT_EQ(found, nullptr) << c.name;
        }
    }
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
