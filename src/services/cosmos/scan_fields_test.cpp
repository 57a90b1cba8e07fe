// flatten_fields and sample_value_text as tables of documents and the pairs or texts they give.
#include "services/cosmos/scan.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::cosmos {
namespace {

using Json = platform::json::Json;

struct FlattenCase {
    std::string name;
    std::string document;
    std::vector<FieldPath> expected;
};

TEST(FlattenFields, Table) {
    const FlattenCase cases[] = {
        {"not an object gives nothing", "[1, 2]", {}},
        {"a scalar gives nothing", "\"text\"", {}},
        {"null gives nothing", "null", {}},
        {"members come in key order", R"({"b": 1, "a": "x", "B": true})", {{"B", true}, {"a", "x"}, {"b", 1}}},
        {"an array is one leaf, never walked",
         R"({"list": [{"x": 1}, 2]})",
         {{"list", Json::parse(R"([{"x": 1}, 2])")}}},
        {"an object member comes first as an empty object",
         R"({"a": {"y": 2, "x": 1}})",
         {{"a", Json::object()}, {"a.x", 1}, {"a.y", 2}}},
        {"three segments at most, the third object kept whole",
         R"({"a": {"b": {"c": {"d": 1}}}})",
         {{"a", Json::object()}, {"a.b", Json::object()}, {"a.b.c", Json::parse(R"({"d": 1})")}}},
        {"keys with a full stop are not escaped",
         R"({"a.b": 1, "a": {"b": 2}})",
         {{"a", Json::object()}, {"a.b", 2}, {"a.b", 1}}},
        {"the empty key has the empty path and no prefix for its members",
         R"({"": {"x": 1}})",
         {{"", Json::object()}, {"x", 1}}},
        {"an empty object member is a leaf-less object", R"({"e": {}})", {{"e", Json::object()}}},
    };
    for (const auto& c : cases) {
        std::vector<FieldPath> out;
        flatten_fields("", Json::parse(c.document), 0, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(FlattenFields, AppendsToTheOutputWithTheGivenPrefixAndDepth) {
    std::vector<FieldPath> out = {{"kept", 0}};
    flatten_fields("p", Json::parse(R"({"a": {"b": {"c": 1}}})"), 1, out);
    const std::vector<FieldPath> expected = {
        {"kept", 0}, {"p.a", Json::object()}, {"p.a.b", Json::parse(R"({"c": 1})")}};
    EXPECT_EQ(out, expected);
}

TEST(SampleValueText, Table) {
    struct Case {
        std::string value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"1", "1"},
        {"-42", "-42"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.5"},
        {"1.0", "1.0"},
        {"0.1", "0.1"},
        {"1e21", "1e21"},
        {"\"1\"", "1"},
        {"\"\"", ""},
        {"\"  spaced  \"", "  spaced  "},
        {"\"é\"", "é"},
        {"true", std::nullopt},
        {"false", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{\"a\": 1}", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sample_value_text(Json::parse(c.value)), c.text) << c.value;
    }
}

// A text is recorded up to 1024 bytes, counted in UTF-8 bytes, not characters.
TEST(SampleValueText, RecordsNoTextLongerThanTheBound) {
    const std::string longest(kMaxRecordedValueBytes, 'a');
    EXPECT_EQ(sample_value_text(Json(longest)), longest);
    EXPECT_EQ(sample_value_text(Json(longest + "a")), std::nullopt);
    std::string accented;
    while (accented.size() + 2 <= kMaxRecordedValueBytes) accented += "\u00E9";
    EXPECT_EQ(sample_value_text(Json(accented)), accented);
    EXPECT_EQ(sample_value_text(Json(accented + "\u00E9")), std::nullopt);
    EXPECT_EQ(sample_value_text(Json(std::string(1536 * 1024, 'p'))), std::nullopt);
}

// A payload field: every document counts in seen_in and types, only the short texts are values.
TEST(SampleDocument, APayloadTooLongToRecordCountsButIsNoValue) {
    ContainerSample sample;
    const std::string payload(1536 * 1024, 'p');
    sample_document(sample, Json{{"body", payload + "1"}});
    sample_document(sample, Json{{"body", payload + "2"}});
    sample_document(sample, Json{{"body", "short"}});
    auto schema = finish_sample("d", "c", sample);
    using local_store::FieldInfo;
    const std::vector<FieldInfo> expected = {
        {.name = "body", .types = {"string"}, .seen_in = 3, .distinct = 1, .values = {"short"}},
    };
    EXPECT_EQ(schema.fields, expected);
}

TEST(SampleDocument, KeepsTheFirst256DifferentTexts) {
    ContainerSample sample;
    for (int i = 0; i < 300; ++i) {
        sample_document(sample, Json{{"k", "v" + std::to_string(1000 + i)}});
    }
    auto schema = finish_sample("d", "c", sample);
    ASSERT_EQ(schema.fields.size(), 1u);
    const auto& field = schema.fields[0];
    EXPECT_EQ(field.seen_in, 300u);
    EXPECT_EQ(field.distinct, 256u);
    ASSERT_EQ(field.values.size(), 256u);
    // The first texts met are kept, in byte order: v1000 ... v1255.
    EXPECT_EQ(*field.values.begin(), "v1000");
    EXPECT_EQ(*field.values.rbegin(), "v1255");
}

TEST(SampleDocument, CountsEveryDocumentAndRecordsTypesValuesAndOrder) {
    ContainerSample sample;
    for (const auto* document : {R"([1, 2])", R"("text")", R"({"v": "1", "maybe": "x", "id": "a", "Id": 1})",
                                 R"({"v": 1, "maybe": null, "id2": true, "id": "b"})", R"({"v": 1.5, "empty": ""})"}) {
        sample_document(sample, Json::parse(document));
    }
    auto schema = finish_sample("db", "coll", sample);
    EXPECT_EQ(schema.database, "db");
    EXPECT_EQ(schema.container, "coll");
    EXPECT_EQ(schema.sampled_docs, 5u);
    using local_store::FieldInfo;
    const std::vector<FieldInfo> expected = {
        {.name = "v", .types = {"string", "number"}, .seen_in = 3, .distinct = 2, .values = {"1", "1.5"}},
        {.name = "id", .types = {"string"}, .seen_in = 2, .distinct = 2, .values = {"a", "b"}},
        {.name = "maybe", .types = {"string", "null"}, .seen_in = 2, .distinct = 1, .values = {"x"}},
        {.name = "Id", .types = {"number"}, .seen_in = 1, .distinct = 1, .values = {"1"}},
        {.name = "empty", .types = {"string"}, .seen_in = 1, .distinct = 1, .values = {""}},
        {.name = "id2", .types = {"bool"}, .seen_in = 1, .distinct = 0, .values = {}},
    };
    EXPECT_EQ(schema.fields, expected);
}

}  // namespace
}  // namespace larkspur::services::cosmos
