// Tests of the trace layout: block positions, push-apart, track width and axis ticks.
#include "screens/trace_view/layout.hpp"

#include "services/trace/time.hpp"

#include <gtest/gtest.h>

namespace larkspur::screens::trace_view {
namespace {

using services::trace::LaneState;
using services::trace::TimeRange;

TraceEvent event(std::optional<std::int64_t> time, std::string id = "e") { return {.time = time, .id = std::move(id)}; }

Lane lane(std::string name, std::vector<TraceEvent> events, LaneState state = LaneState::Reached) {
    return {.name = std::move(name), .events = std::move(events), .state = state};
}

std::vector<double> xs(const std::vector<Block>& blocks) {
    std::vector<double> out;
    for (const Block& b : blocks) out.push_back(b.x);
    return out;
}

std::vector<double> xs(const std::vector<Tick>& ticks) {
    std::vector<double> out;
    for (const Tick& t : ticks) out.push_back(t.x);
    return out;
}

TEST(Layout, WithoutTimeRangeBlocksFollowTheCounter) {
    const TraceResult result{.lanes = {lane("a", {event(std::nullopt), event(std::nullopt), event(std::nullopt)}),
                                       lane("b", {event(std::nullopt)})}};
    const TraceLayout layout = lay_out(result);
    ASSERT_EQ(layout.lanes.size(), 2u);
    EXPECT_EQ(xs(layout.lanes[0].blocks), (std::vector<double>{20, 188, 356}));
    EXPECT_EQ(xs(layout.lanes[1].blocks), (std::vector<double>{20}));
    EXPECT_EQ(layout.track_width, 900);  // 356 + 178 = 534
    EXPECT_TRUE(layout.ticks.empty());
}

TEST(Layout, OneInstantPushesTimedBlocksApartAndGetsOneTick) {
    const std::int64_t t = 1'700'000'000'000;
    const TraceResult result{.time_range = TimeRange{t, t},
                             .lanes = {lane("a", {event(t), event(t), event(t), event(t), event(t)})}};
    const TraceLayout layout = lay_out(result);
    EXPECT_EQ(xs(layout.lanes[0].blocks), (std::vector<double>{20, 188, 356, 524, 692}));
    EXPECT_EQ(layout.track_width, 900);  // 692 + 178 = 870
    EXPECT_EQ(layout.ticks, (std::vector<Tick>{{20, "11-14 22:13:20.000"}}));
}

TEST(Layout, CloseBlocksArePushedApart) {
    const std::int64_t t = 1'700'000'000'000;
    const TraceResult result{.time_range = TimeRange{t, t + 3'600'000},
                             .lanes = {lane("a", {event(t + 1'000'000, "first"), event(t + 1'000'001, "second")})}};
    const std::vector<Block> blocks = lay_out(result).lanes[0].blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(result.lanes[0].events[blocks[0].event].id, "first");
    EXPECT_DOUBLE_EQ(blocks[0].x, 1'000'000.0 / 3'600'000 * 702 + 20);
    EXPECT_DOUBLE_EQ(blocks[1].x, blocks[0].x + 168);
}

TEST(Layout, UntimedBlockSortsAfterTheTimedBlockAtTheMargin) {
    const std::int64_t t = 1'700'000'000'000;
    const TraceResult result{
        .time_range = TimeRange{t, t + 1000},
        .lanes = {lane("a", {event(t, "start"), event(t + 1000, "end"), event(std::nullopt, "none")})}};
    const TraceLayout layout = lay_out(result);
    const std::vector<Block>& blocks = layout.lanes[0].blocks;
    EXPECT_EQ(xs(blocks), (std::vector<double>{20, 188, 722}));
    EXPECT_EQ(result.lanes[0].events[blocks[1].event].id, "none");
    EXPECT_EQ(layout.track_width, 900);
}

TEST(Layout, SevenUntimedBlocksWidenTheTrackAndSpreadTheTicks) {
    const std::int64_t t = 1'700'000'000'000;
    std::vector<TraceEvent> untimed(7, event(std::nullopt));
    const TraceResult result{.time_range = TimeRange{t, t + 4000},
                             .lanes = {lane("timed", {event(t), event(t + 4000)}), lane("untimed", untimed)}};
    const TraceLayout layout = lay_out(result);
    EXPECT_EQ(layout.lanes[1].blocks.back().x, 1028);
    EXPECT_EQ(layout.track_width, 1206);
    EXPECT_EQ(xs(layout.ticks), (std::vector<double>{20, 272, 524, 776, 1028}));
    std::vector<std::string> labels;
    for (const Tick& tick : layout.ticks) labels.push_back(tick.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"11-14 22:13:20.000", "+1.0s", "+2.0s", "+3.0s", "+4.0s"}));
}

TEST(Layout, OffPathLanesAreListedNotDrawn) {
    std::vector<TraceEvent> many(10, event(std::nullopt));
    const TraceResult result{.lanes = {lane("db/x", many, LaneState::OffPath), lane("db/a", {}, LaneState::Awaiting),
                                       lane("db/y", {}, LaneState::OffPath), lane("db/f", {}, LaneState::Failed)}};
    const TraceLayout layout = lay_out(result);
    EXPECT_EQ(layout.off_path, (std::vector<std::string>{"db/x", "db/y"}));
    ASSERT_EQ(layout.lanes.size(), 2u);
    EXPECT_EQ(layout.lanes[0].lane, 1u);
    EXPECT_EQ(layout.lanes[1].lane, 3u);
    EXPECT_TRUE(layout.lanes[0].blocks.empty());
    EXPECT_EQ(layout.track_width, 900);
}

TEST(AxisTicks, TruncatesOffsets) {
    const std::vector<Tick> ticks = axis_ticks(0, 3, 702, 5);
    std::vector<std::string> labels;
    for (const Tick& tick : ticks) labels.push_back(tick.label);
    // 0.75, 1.5 and 2.25 ms are cut to whole milliseconds.
    EXPECT_EQ(labels, (std::vector<std::string>{"01-01 00:00:00.000", "+0ms", "+1ms", "+2ms", "+3ms"}));
    EXPECT_EQ(xs(ticks), (std::vector<double>{20, 195.5, 371, 546.5, 722}));
}

TEST(InlineStyles, PrintPlainDecimals) {
    EXPECT_EQ(track_style(900), "width:900px;");
    EXPECT_EQ(tick_style(1000.0 / 3), "left:333.3333333333333px;");
    EXPECT_EQ(block_style(20.5), "left:20.5px; width:158px;");
}

}  // namespace
}  // namespace larkspur::screens::trace_view
