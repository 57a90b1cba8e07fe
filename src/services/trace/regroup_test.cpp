// Tests of regrouping a trace by a rows field and of error-rule matching.
#include "services/trace/regroup.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::trace {
namespace {

TraceEvent event(std::string id, std::optional<std::int64_t> time, std::string source, Json doc) {
    return {.time = time, .id = std::move(id), .source = std::move(source), .doc = std::move(doc)};
}

Json with_status(Json status) { return {{"payload", {{"status", std::move(status)}}}}; }

TraceResult sample_trace() {
    return TraceResult{
        .time_range = TimeRange{.t_min = 1000, .t_max = 9000},
        .value = "abc",
        .key_name = "correlationId",
        .lanes =
            {
                Lane{.name = "db/a",
                     .events = {event("db/a#0", 5000, "db/a", with_status("ok")),
                                event("db/a#1", 1000, "db/a", with_status(nullptr)),
                                event("db/a#2", std::nullopt, "db/a", with_status(3))}},
                Lane{.name = "db/b",
                     .events = {event("db/b#0", 2000, "db/b", with_status("ok")),
                                event("db/b#1", 9000, "db/b", with_status(3.0)),
                                event("db/b#2", 3000, "db/b", Json::object())}},
                Lane{.name = "db/c", .field = "id", .state = LaneState::Awaiting},
                Lane{.name = "db/f2", .field = "id", .error = "second", .state = LaneState::Failed},
                Lane{.name = "db/d", .state = LaneState::OffPath},
                Lane{.name = "db/f1", .field = "id", .error = "first", .state = LaneState::Failed},
                Lane{.name = "db/e",
                     .events = {event("db/e#0", 4000, "db/e", with_status(true)),
                                event("db/e#1", 8000, "db/e", with_status(""))}},
            },
        .matches = {{"abc", 8}},
        .total = 8,
    };
}

std::vector<std::string> ids(const Lane& lane) {
    std::vector<std::string> out;
    for (const TraceEvent& e : lane.events) out.push_back(e.id);
    return out;
}

TEST(GroupByValue, EmptyRowsFieldKeepsTheTrace) {
    EXPECT_EQ(group_by_value(sample_trace(), "", {"ok"}), sample_trace());
}

TEST(GroupByValue, MakesOneLanePerValueAndKeepsFailedLanes) {
    const TraceResult input = sample_trace();
    const TraceResult out = group_by_value(input, "payload.status", {"ok", "unseen", ""});

    std::vector<std::string> names;
    for (const Lane& lane : out.lanes) names.push_back(lane.name);
    // Reached lanes by earliest time, then name; awaiting lanes by name; failed lanes last.
    EXPECT_EQ(names,
              (std::vector<std::string>{"(no status)", "ok", "true", "3.0", "3", "", "unseen", "db/f1", "db/f2"}));

    const Lane& missing = out.lanes[0];
    EXPECT_EQ(ids(missing), (std::vector<std::string>{"db/a#1", "db/b#2", "db/e#1"}));
    EXPECT_EQ(missing.field, "db/a, db/b, db/e");
    EXPECT_EQ(missing.state, LaneState::Reached);

    const Lane& ok = out.lanes[1];
    EXPECT_EQ(ids(ok), (std::vector<std::string>{"db/b#0", "db/a#0"}));  // sorted by time
    EXPECT_EQ(ok.field, "db/a, db/b");
    EXPECT_EQ(ok.error, std::nullopt);

    EXPECT_EQ(ids(out.lanes[3]), (std::vector<std::string>{"db/b#1"}));  // 3.0 apart from 3
    EXPECT_EQ(ids(out.lanes[4]), (std::vector<std::string>{"db/a#2"}));
    EXPECT_EQ(out.lanes[4].field, "db/a");

    for (const std::size_t awaiting : {5u, 6u}) {
        EXPECT_EQ(out.lanes[awaiting].state, LaneState::Awaiting);
        EXPECT_TRUE(out.lanes[awaiting].events.empty());
        EXPECT_EQ(out.lanes[awaiting].field, std::nullopt);
    }
    EXPECT_EQ(out.lanes[7], input.lanes[5]);
    EXPECT_EQ(out.lanes[8], input.lanes[3]);

    EXPECT_EQ(out.time_range, input.time_range);
    EXPECT_EQ(out.matches, input.matches);
    EXPECT_EQ(out.total, input.total);
    EXPECT_EQ(out.value, input.value);
    EXPECT_EQ(out.key_name, input.key_name);
}

TEST(GroupByValue, MissingValueLaneExistsOnlyWhenADocumentLandsThere) {
    TraceResult input = sample_trace();
    input.lanes = {Lane{.name = "db/a", .events = {event("db/a#0", 1, "db/a", with_status("ok"))}}};
    const TraceResult out = group_by_value(input, "payload.status", {});
    ASSERT_EQ(out.lanes.size(), 1u);
    EXPECT_EQ(out.lanes[0].name, "ok");
    EXPECT_EQ(group_by_value(input, "kind", {}).lanes[0].name, "(no kind)");
}

TEST(GroupByValue, ReadsTheRowsFieldInEitherForm) {
    const TraceResult trace{
        .lanes = {Lane{.name = "db/a",
                       .events = {event("db/a#0", 1000, "db/a", {{"log.level", "error"}}),
                                  event("db/a#1", 2000, "db/a", {{"log", {{"level", "info"}}}}),
                                  event("db/a#2", 3000, "db/a", {{"log", "plain"}})}}},
        .total = 3,
    };
    const TraceResult grouped = group_by_value(trace, "log.level", {});
    ASSERT_EQ(grouped.lanes.size(), 3u);
    EXPECT_EQ(grouped.lanes[0].name, "error");
    EXPECT_EQ(ids(grouped.lanes[0]), (std::vector<std::string>{"db/a#0"}));
    EXPECT_EQ(grouped.lanes[1].name, "info");
    EXPECT_EQ(grouped.lanes[2].name, "(no level)");
}

using local_store::ErrorRule;

ErrorRule rule(std::string field, std::string value) {
    return {.field = std::move(field), .display = "", .value = std::move(value)};
}

TEST(MatchesErrorRule, ComparesValueTextsIgnoringAsciiCaseOnly) {
    const std::vector<ErrorRule> status_failed = {rule("status", "FAILED")};
    const std::vector<ErrorRule> code_500 = {rule("code", "500")};
    struct Case {
        Json doc;
        std::vector<ErrorRule> rules;
        bool expected;
    };
    const Case cases[] = {
        {{{"status", "failed"}}, {}, false},
        {{{"status", "failed"}}, status_failed, true},
        {{{"status", "Failed"}}, status_failed, true},
        {{{"Status", "failed"}}, status_failed, true},
        {{{"status", "failed "}}, status_failed, false},
        {{{"status", "f\u00c4iled"}}, {rule("status", "f\u00e4iled")}, false},
        {{{"code", 500}}, code_500, true},
        {{{"code", "500"}}, code_500, true},
        {{{"code", 500.0}}, code_500, false},
        {{{"ok", true}}, {rule("ok", "true")}, true},
        {{{"status", "failed"}}, {rule("Status", "failed")}, false},
        {{{"status", {{"a", 1}}}}, status_failed, false},
        {{{"status", Json::array({"failed"})}}, status_failed, false},
        {{{"p", {{"code", 500}}}}, {rule("x", "1"), rule("p.code", "500")}, true},
        {{{"log.level", "error"}}, {rule("log.level", "ERROR")}, true},
        {{{"log", {{"level", "info"}}}, {"log.level", "error"}}, {rule("log.level", "error")}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(matches_error_rule(c.doc, c.rules), c.expected) << c.doc.dump();
}

}  // namespace
}  // namespace larkspur::services::trace
