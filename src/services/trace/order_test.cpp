// Tests of the event, lane and match orders.
#include "services/trace/order.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace larkspur::services::trace {
namespace {

TraceEvent event(std::optional<std::int64_t> time, std::string id) { return {.time = time, .id = std::move(id)}; }

std::vector<std::string> ids(const std::vector<TraceEvent>& events) {
    std::vector<std::string> out;
    for (const TraceEvent& e : events) out.push_back(e.id);
    return out;
}

std::vector<std::string> names(const std::vector<Lane>& lanes) {
    std::vector<std::string> out;
    for (const Lane& l : lanes) out.push_back(l.name);
    return out;
}

TEST(EventOrder, TimedFirstAscendingThenUntimedInQueryOrder) {
    std::vector<TraceEvent> events = {event(5, "a"), event(std::nullopt, "b"), event(3, "c"), event(5, "d"),
                                      event(std::nullopt, "e")};
    sort_events(events);
    EXPECT_EQ(ids(events), (std::vector<std::string>{"c", "a", "d", "b", "e"}));
}

Lane lane(std::string name, LaneState state, std::vector<std::optional<std::int64_t>> times = {}) {
    Lane out{.name = std::move(name), .state = state};
    for (const auto& t : times) out.events.push_back(event(t, "x"));
    return out;
}

TEST(LaneOrder, RanksStateThenEarliestTimeThenName) {
    std::vector<Lane> lanes = {
        lane("off", LaneState::OffPath),
        lane("failed", LaneState::Failed),
        lane("wait-b", LaneState::Awaiting),
        lane("wait-a", LaneState::Awaiting),
        lane("untimed", LaneState::Reached, {std::nullopt}),
        lane("late", LaneState::Reached, {std::nullopt, 3000}),
        lane("early", LaneState::Reached, {9000, 2000}),
        lane("wait", LaneState::Awaiting),
    };
    const std::vector<std::string> expected = {"early", "late", "untimed", "wait", "wait-a", "wait-b", "failed", "off"};
    std::vector<Lane> by_function = lanes;
    sort_lanes(by_function);
    EXPECT_EQ(names(by_function), expected);
    std::vector<Lane> by_comparison = lanes;
    std::stable_sort(by_comparison.begin(), by_comparison.end(), lane_order);
    EXPECT_EQ(names(by_comparison), expected);
}

TEST(LaneOrder, IsStableForEqualLanes) {
    std::vector<Lane> lanes = {lane("same", LaneState::Reached, {1}), lane("same", LaneState::Reached, {1})};
    lanes[0].field = "first";
    lanes[1].field = "second";
    sort_lanes(lanes);
    EXPECT_EQ(lanes[0].field, "first");
    EXPECT_EQ(earliest_time(lane("x", LaneState::Reached)), std::numeric_limits<std::int64_t>::max());
}

TEST(MatchOrder, LargerCountFirstThenTextByteWise) {
    std::vector<ValueMatch> matches = {{"a1", 2}, {"A1", 2}, {"B", 3}};
    std::stable_sort(matches.begin(), matches.end(), match_order);
    EXPECT_EQ(matches, (std::vector<ValueMatch>{{"B", 3}, {"A1", 2}, {"a1", 2}}));
}

}  // namespace
}  // namespace larkspur::services::trace
