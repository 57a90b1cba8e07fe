// Tests of turning documents into trace events.
#include "services/trace/event.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::trace {
namespace {

TraceSetupChoice setup(std::string order_by, std::string label, std::vector<std::string> facts) {
    return {.value = "v", .order_by = std::move(order_by), .label = std::move(label), .facts = std::move(facts)};
}

TEST(TraceEvent, TakesTimeLabelMatchedTextAndIdentity) {
    const Json doc = Json::parse(R"({"CorrelationId": "abc", "ts": "2023-11-14T22:13:20.123Z", "step": "paid"})");
    const TraceEvent event = trace_event(doc, setup("ts", "step", {}), "db1/orders", "CorrelationId", "db1/orders#4");
    EXPECT_EQ(event.time, 1'700'000'000'123);
    EXPECT_EQ(event.time_text, "11-14 22:13:20.123");
    EXPECT_EQ(event.label, "paid");
    EXPECT_EQ(event.matched, "abc");
    EXPECT_EQ(event.id, "db1/orders#4");
    EXPECT_EQ(event.source, "db1/orders");
    EXPECT_EQ(*event.doc, doc);
    EXPECT_TRUE(event.facts.empty());  // every member is the key, the time or the label
}

TEST(TraceEvent, ReadsMemberNamesThatHoldFullStops) {
    const Json doc = Json::parse(R"({"trace.id": "T-3", "event.created": "2023-11-14T22:13:20.123Z",
                                     "event.action": "paid", "service.name": "api", "log": {"level": "info"}})");
    const TraceEvent event = trace_event(doc, setup("event.created", "event.action", {"service.name", "log.level"}),
                                         "db/logs", "Trace.Id", "db/logs#0");
    EXPECT_EQ(event.time, 1'700'000'000'123);
    EXPECT_EQ(event.label, "paid");
    EXPECT_EQ(event.matched, "T-3");
    // The used paths hold the flat names' lower-cased forms, so no top-level member repeats them.
    EXPECT_EQ(event.facts, (std::vector<Fact>{{.name = "name", .value = "api"}, {.name = "level", .value = "info"}}));
}

TEST(TraceEvent, EmptyOrderByGivesNoTime) {
    const Json doc = Json::parse(R"({"ts": 1700000000})");
    const TraceEvent event = trace_event(doc, setup("", "", {}), "db/c", "id", "db/c#0");
    EXPECT_EQ(event.time, std::nullopt);
    EXPECT_EQ(event.time_text, "");
}

TEST(TraceEvent, LabelFallsBackToTheContainerName) {
    const std::pair<Json, std::string> cases[] = {
        {"", "orders"},
        {nullptr, "orders"},
        {Json::object({{"x", 1}}), "orders"},
        {Json::array({1}), "orders"},
        {3.0, "3.0"},
        {42, "42"},
        {false, "false"},
    };
    for (const auto& [label, expected] : cases) {
        const Json doc = {{"step", label}};
        EXPECT_EQ(trace_event(doc, setup("", "step", {}), "db1/orders", "id", "x").label, expected) << label.dump();
    }
    EXPECT_EQ(trace_event(Json::object(), setup("", "step", {}), "no-slash", "id", "x").label, "no-slash");
    EXPECT_EQ(trace_event(Json::object(), setup("", "", {}), "a/b/c", "id", "x").label, "c");
}

// A label field holding a payload labels its block with the payload's start, while the key's
// text stays whole (a pick follows it) and so does the document.
TEST(TraceEvent, AHugeLabelIsCutAndTheMatchedTextKeptWhole) {
    const std::string payload = std::string(1536 * 1024, 'p');
    const Json doc = {{"step", payload}, {"key", payload}};
    const TraceEvent event = trace_event(doc, setup("", "step", {}), "db1/orders", "key", "x");
    EXPECT_EQ(event.label, std::string(159, 'p') + "\u2026");
    EXPECT_TRUE(event.matched == payload);
    EXPECT_TRUE(event.doc.get() == doc);
    const std::string exactly(160, 'e');
    EXPECT_EQ(trace_event({{"step", exactly}}, setup("", "step", {}), "db1/orders", "key", "x").label, exactly);
}

TEST(TraceEvent, MatchedTextIsEmptyWithoutAPlainValue) {
    const TraceSetupChoice s = setup("", "", {});
    EXPECT_EQ(trace_event(Json::parse(R"({"Key": 42})"), s, "d/c", "Key", "x").matched, "42");
    EXPECT_EQ(trace_event(Json::parse(R"({"key": ""})"), s, "d/c", "Key", "x").matched, "");
    EXPECT_EQ(trace_event(Json::parse(R"({"other": 1})"), s, "d/c", "Key", "x").matched, "");
    EXPECT_EQ(trace_event(Json::parse(R"({"p": {"Id": "n"}})"), s, "d/c", "p.Id", "x").matched, "n");
}

struct FactCase {
    std::string name;
    std::string doc;
    TraceSetupChoice setup;
    std::vector<Fact> expected;
};

class Facts : public testing::TestWithParam<FactCase> {};

TEST_P(Facts, AreChosenAsTheDocumentAllows) {
    const FactCase& c = GetParam();
    EXPECT_EQ(trace_event(Json::parse(c.doc), c.setup, "db/c", "Id", "x").facts, c.expected);
}

const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
const std::string k30Accented = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\u00e9";
    return s;
}();
const std::string k27Accented = k30Accented.substr(0, 27 * 2);

INSTANTIATE_TEST_SUITE_P(
    Table, Facts,
    testing::Values(
        FactCase{"TopLevelMembersInByteOrder",
                 R"({"b": 1, "a": 2, "C": 3})",
                 setup("", "", {}),
                 {{"C", "3"}, {"a", "2"}, {"b", "1"}}},
        FactCase{"FactPathsFirstThenMembers",
                 R"({"z": 1, "p": {"status": "ok"}, "a": 2, "b": 3})",
                 setup("", "", {"p.status"}),
                 {{"status", "ok"}, {"a", "2"}, {"b", "3"}}},
        FactCase{"AtMostThree",
                 R"({"a": 1, "b": 2, "c": 3, "d": 4})",
                 setup("", "", {"d"}),
                 {{"d", "4"}, {"a", "1"}, {"b", "2"}}},
        FactCase{"LongFactPathValueIsCut",
                 R"({"m": ")" + k30 + R"("})",
                 setup("", "", {"m"}),
                 {{"m", k30.substr(0, 27) + "\u2026"}}},
        FactCase{"CutCountsScalarValues",
                 R"({"m": ")" + k30Accented + R"("})",
                 setup("", "", {"m"}),
                 {{"m", k27Accented + "\u2026"}}},
        FactCase{"TwentyEightCharactersAreKept",
                 R"({"m": ")" + k30.substr(0, 28) + R"("})",
                 setup("", "", {"m"}),
                 {{"m", k30.substr(0, 28)}}},
        FactCase{"TopLevelValueOf29BytesIsSkipped",
                 R"({"a": ")" + k30.substr(0, 29) + R"(", "b": ")" + k30.substr(0, 28) + R"("})",
                 setup("", "", {}),
                 {{"b", k30.substr(0, 28)}}},
        FactCase{"TopLevelLimitCountsBytes", R"({"a": ")" + k30Accented.substr(0, 30) + R"("})", setup("", "", {}), {}},
        FactCase{"LabelIsNotRepeated",
                 R"({"step": "paid", "status": "ok"})",
                 setup("", "step", {"step", "status"}),
                 {{"status", "ok"}}},
        FactCase{"UsedFactPathIsNotOfferedAgain",
                 R"({"status": "ok", "x": 1})",
                 setup("", "", {"status", "status"}),
                 {{"status", "ok"}, {"x", "1"}}},
        FactCase{"CapitalisedOrderByMemberIsSkipped",
                 R"({"Timestamp": 1700000000, "x": 1})",
                 setup("timestamp", "", {}),
                 {{"x", "1"}}},
        FactCase{"KeyMemberIsSkipped", R"({"ID": "k", "x": 1})", setup("", "", {}), {{"x", "1"}}},
        FactCase{"SystemPropertiesNeverBecomeFacts",
                 R"({"_etag": "e", "_ts": 1, "_rid": "r", "_lsn": 2, "_self": "s", "_attachments": "a", "_tsx": 3})",
                 setup("", "", {}),
                 {{"_tsx", "3"}}},
        FactCase{"ValuesWithoutTextAddNothing",
                 R"({"n": null, "e": "", "o": {}, "l": [1], "t": true})",
                 setup("", "", {"n", "e", "o", "missing"}),
                 {{"t", "true"}}},
        FactCase{"NonObjectDocumentHasOnlyFactPaths", R"([1, 2])", setup("", "", {"a"}), {}}),
    [](const testing::TestParamInfo<FactCase>& info) { return info.param.name; });

}  // namespace
}  // namespace larkspur::services::trace
