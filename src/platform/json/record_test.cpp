// Tests of the record reader and writer and of the parser under it, on sample records.
#include "platform/json/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sample {

struct Point {
    std::string label;
    std::int64_t x = 0;
    std::uint64_t count = 0;
    std::string note;  // optional
    bool operator==(const Point&) const = default;
};

struct Shape {
    std::string name;
    std::vector<Point> points;
    std::map<std::string, std::vector<std::string>> tags;
    std::set<std::string> words;
    bool operator==(const Shape&) const = default;
};

namespace json = larkspur::platform::json;

const json::RecordRules<Point>& record_rules(std::type_identity<Point>) {
    static const json::RecordRules<Point> rules{"Point",
                                                {
                                                    json::required<&Point::label>("label"),
                                                    json::required<&Point::x>("x"),
                                                    json::required<&Point::count>("count"),
                                                    json::optional<&Point::note>("note"),
                                                }};
    return rules;
}

const json::RecordRules<Shape>& record_rules(std::type_identity<Shape>) {
    static const json::RecordRules<Shape> rules{"Shape",
                                                {
                                                    json::required<&Shape::name>("name"),
                                                    json::required<&Shape::points>("points"),
                                                    json::optional<&Shape::tags>("tags"),
                                                    json::optional<&Shape::words>("words"),
                                                }};
    return rules;
}

}  // namespace sample

namespace larkspur::platform::json {
namespace {

using sample::Point;
using sample::Shape;

std::string error_of(std::string_view text) {
    const auto read = read_record<Point>(text);
    return read ? std::string("read fine") : read.error();
}

TEST(RecordReader, ObjectAndArrayFormsReadAlike) {
    const Point expected{.label = "a", .x = -3, .count = 7, .note = ""};
    const char* inputs[] = {
        R"({"label":"a","x":-3,"count":7})",
        R"({"count":7,"x":-3,"label":"a"})",
        R"(["a",-3,7])",
        " \t\r\n[\"a\", -3, 7]\n",
        R"({"label":"a","other":{"deep":[1,{"x":null}],"s":"\u0041"},"x":-3,"count":7,"Note":5})",
    };
    for (const char* input : inputs) {
        const auto read = read_record<Point>(input);
        ASSERT_TRUE(read) << input << ": " << read.error();
        EXPECT_EQ(*read, expected) << input;
    }
    EXPECT_EQ(read_record<Point>(R"(["a",1,2,"n"])")->note, "n");
}

TEST(RecordReader, NestedListsMapsAndSets) {
    const auto read = read_record<Shape>(R"({"name":"s","points":[["p",1,2],{"label":"q","x":3,"count":4,"note":"n"}],)"
                                         R"("tags":{"b":["1"],"a":[],"b":["2","3"]},"words":["z","a","z"]})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->points, (std::vector<Point>{{"p", 1, 2, ""}, {"q", 3, 4, "n"}}));
    EXPECT_EQ(read->tags, (std::map<std::string, std::vector<std::string>>{{"a", {}}, {"b", {"2", "3"}}}));
    EXPECT_EQ(read->words, (std::set<std::string>{"a", "z"}));
    EXPECT_EQ(read_record<std::vector<Point>>("[]").value(), std::vector<Point>{});
}

TEST(RecordReader, IntegerRanges) {
    const struct {
        const char* x;
        const char* count;
        const char* error;  // nullptr when the record reads
    } cases[] = {
        {"-9223372036854775808", "18446744073709551615", nullptr},
        {"-0", "-0", nullptr},
        {"9223372036854775808", "0", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 6"},
        {"0", "18446744073709551616", "invalid value: integer `18446744073709551616`, expected u64"},
        {"0", "-1", "invalid value: integer `-1`, expected u64"},
        {"1.5e9", "0", "invalid type: floating point `1.5e9`, expected i64 at line 1 column 6"},
        {"1e9", "0", "invalid type: floating point `1e9`, expected i64"},
        {"5.0", "0", "invalid type: floating point `5.0`, expected i64"},
        {"0", "2E1", "invalid type: floating point `2E1`, expected u64"},
        {"\"5\"", "0", "invalid type: string \"5\", expected i64"},
        {"true", "0", "invalid type: boolean `true`, expected i64"},
        {"01", "0", "invalid number at line 1 column 7"},
        {"+1", "0", "expected value at line 1 column 6"},
        {"1.", "0", "invalid number"},
        {"-", "0", "invalid number"},
    };
    for (const auto& c : cases) {
        const std::string input = std::string("[\"a\",") + c.x + "," + c.count + "]";
        const auto read = read_record<Point>(input);
        if (c.error == nullptr) {
            EXPECT_TRUE(read) << input << ": " << read.error();
        } else {
            ASSERT_FALSE(read) << input;
            EXPECT_NE(read.error().find(c.error), std::string::npos) << input << ": " << read.error();
        }
    }
    EXPECT_EQ(read_record<Point>(R"(["a",-9223372036854775808,18446744073709551615])")->count, UINT64_MAX);
}

TEST(RecordReader, ReadErrorsNameTheProblemAndItsPlace) {
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {"{\n  \"label\": \"a\",\n  \"label\": \"b\"}", "duplicate field `label` at line 3 column 3"},
        {"{\n  \"label\": \"a\",\n  \"x\": 1\n}", "missing field `count` at line 4 column 1"},
        {"{\"label\": null}", "invalid type: null, expected a string at line 1 column 11"},
        {"{\"label\": 5}", "invalid type: integer `5`, expected a string"},
        {"{\"label\": [\"a\"]}", "invalid type: sequence, expected a string"},
        {"{\"label\": \"a\", \"x\": 1, \"count\": 1, \"note\": null}", "invalid type: null, expected a string"},
        {"[\"a\", 1]", "invalid length 2, expected struct Point with 4 elements at line 1 column 8"},
        {"[]", "invalid length 0, expected struct Point with 4 elements"},
        {"[\"a\", 1, 2, \"n\", 5, [6]]", "invalid length 6, expected struct Point with 4 elements at line 1 column 18"},
        {"\"a\"", "invalid type: string \"a\", expected struct Point at line 1 column 1"},
        {"null", "invalid type: null, expected struct Point"},
        {"[\"a\",1,2]\n[]", "trailing characters at line 2 column 1"},
        {"[\"a\",1,2] x", "trailing characters at line 1 column 11"},
        {"\xEF\xBB\xBF[\"a\",1,2]", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 1"},
        {"   ", "EOF while parsing a value"},
        {"[\"a\",1,2", "EOF while parsing a list"},
        {"{\"label\":\"a\"", "EOF while parsing an object"},
        {"[\"a", "EOF while parsing a string"},
        {"[\"a\",1,2,]", "trailing comma at line 1 column 10"},
        {"{\"label\":\"a\",}", "trailing comma"},
        {"[\"a\" 1]", "expected `,` or `]` at line 1 column 6"},
        {"{\"label\":\"a\" \"x\":1}", "expected `,` or `}`"},
        {"{\"label\" \"a\"}", "expected `:`"},
        {"{label:\"a\"}", "key must be a string"},
        {"{\"label\":\"a\",\"zz\":nul}", "expected ident"},
        {"{\"label\":\"a\",\"zz\":[1 2]}", "expected `,` or `]`"},
        {"{\"label\":\"a\",\"zz\":tru}", "expected ident"},
        {"[\"a\\x\",1,2]", "invalid escape at line 1 column 4"},
        {"[\"a\\u12G4\",1,2]", "invalid escape at line 1 column 8"},
        {"[\"a\tb\",1,2]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"[\"\xC3\",1,2]", "invalid unicode code point at line 1 column 3"},
        {"[\"\xC0\xAF\",1,2]", "invalid unicode code point"},
        {"[\"\xED\xA0\x80\",1,2]", "invalid unicode code point"},
        {"[\"\\ud800\",1,2]", "lone leading surrogate in hex escape at line 1 column 3"},
        {"[\"\\ud800\\u0041\",1,2]", "lone leading surrogate in hex escape"},
        {"[\"\\udc00\",1,2]", "lone trailing surrogate in hex escape"},
        {"{\"label\":\"a\",\"zz\":\"\xFF\"}", "invalid unicode code point"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of(c.input);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.input << "\n  gave: " << error;
    }
}

TEST(RecordReader, TextEscapesAndUtf8) {
    const auto read = read_record<Point>(R"(["\"\\\/\b\f\n\r\t\u0000\u00e9\u20ac\ud83d\ude00)"
                                         "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80"
                                         R"(",0,0])");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->label, std::string("\"\\/\b\f\n\r\t\0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\xEF\xBF\xBD"
                                       "\xF0\x9F\x98\x80",
                                       27));
}

TEST(RecordReader, CollectionsTakeOnlyTheirJsonKind) {
    const struct {
        const char* input;
        const char* error;
    } cases[] = {
        {R"({"name":"s","points":{}})", "invalid type: map, expected a sequence at line 1 column 22"},
        {R"({"name":"s","points":null})", "invalid type: null, expected a sequence"},
        {R"({"name":"s","points":[],"tags":[]})", "invalid type: sequence, expected a map"},
        {R"({"name":"s","points":[],"words":"a"})", "invalid type: string \"a\", expected a sequence"},
        {R"({"name":"s","points":[],"words":[1]})", "invalid type: integer `1`, expected a string"},
        {R"({"name":"s","points":[5]})", "invalid type: integer `5`, expected struct Point"},
        {R"({"name":"s","points":[["p",1]]})", "expected struct Point with 4 elements at line 1 column 29"},
    };
    for (const auto& c : cases) {
        const auto read = read_record<Shape>(c.input);
        ASSERT_FALSE(read) << c.input;
        EXPECT_NE(read.error().find(c.error), std::string::npos) << c.input << "\n  gave: " << read.error();
    }
}

TEST(RecordReader, NestingLimit) {
    const auto nested = [](int arrays) {
        return R"({"label":"a","x":1,"count":1,"deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    EXPECT_TRUE(read_record<Point>(nested(Parser::kMaxDepth - 1)));
    EXPECT_NE(error_of(nested(Parser::kMaxDepth)).find("recursion limit exceeded"), std::string::npos);
}

TEST(RecordWriter, FieldsInDeclarationOrder) {
    const Shape shape{
        .name = "s\n\x01\xC3\xA9",
        .points = {{.label = "p", .x = -1, .count = 2, .note = ""}},
        .tags = {{"b", {}}, {"a", {"x"}}},
        .words = {"z", "a"},
    };
    EXPECT_EQ(write_record(shape, Layout::Compact), R"({"name":"s\n\u0001)"
                                                    "\xC3\xA9"
                                                    R"(","points":[{"label":"p","x":-1,"count":2,"note":""}],)"
                                                    R"("tags":{"a":["x"],"b":[]},"words":["a","z"]})");
    EXPECT_EQ(write_record(Shape{}, Layout::Pretty),
              "{\n  \"name\": \"\",\n  \"points\": [],\n  \"tags\": {},\n  \"words\": []\n}");
    EXPECT_EQ(read_record<Shape>(write_record(shape, Layout::Pretty)).value(), shape);
}

}  // namespace
}  // namespace larkspur::platform::json
