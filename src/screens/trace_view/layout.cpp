// Placing the blocks of a trace, sizing its track and marking its axis.
#include "screens/trace_view/layout.hpp"

#include "platform/json/json.hpp"
#include "services/trace/time.hpp"

#include <algorithm>

namespace larkspur::screens::trace_view {
namespace {

using services::trace::LaneState;

// The span of the time range in milliseconds, when there is one wider than an instant.
std::optional<double> usable_span(const TraceResult& result) {
    // A missing range, or one whose t_max is not after t_min, has no usable span; timed events
    // then all start at the left margin and push_apart spreads them.
    if (!result.time_range || result.time_range->t_max <= result.time_range->t_min) return std::nullopt;
    return static_cast<double>(result.time_range->t_max - result.time_range->t_min);
}

}  // namespace

// Untimed events are counted in event order, so the n-th untimed one starts at 20 + (n-1)·168
// whatever its index; the stable sort keeps event order among equal x, so an untimed block at 20
// sorts after a timed one at 20 that comes earlier.
std::vector<Block> lane_blocks(const Lane& lane, const TraceResult& result) {
    const std::optional<double> span = usable_span(result);
    std::vector<Block> blocks;
    blocks.reserve(lane.events.size());
    int untimed = 0;
    for (std::size_t index = 0; index < lane.events.size(); ++index) {
        const TraceEvent& event = lane.events[index];
        double x = kLeftMargin;
        if (!event.time) {
            ++untimed;
            x = (untimed - 1) * kUntimedSpacing + kLeftMargin;
        } else if (span) {
            const std::int64_t offset = *event.time - result.time_range->t_min;
            // Example: on a one-hour span, an event 30 minutes after t_min gets 0.5·702 + 20 =
            // 371.
            x = static_cast<double>(offset) / *span * kPlotSpan + kLeftMargin;
        }
        blocks.push_back({.x = x, .event = index});
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.x < b.x; });
    push_apart(blocks);
    return blocks;
}

// A single pass is enough: each block is compared with the already moved previous one, so a run of
// blocks at one x becomes 20, 188, 356 and so on.
void push_apart(std::vector<Block>& blocks) {
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const double least = blocks[i - 1].x + kBlockWidth + kBlockGap;
        if (least > blocks[i].x) blocks[i].x = least;
    }
}

// Example: a rightmost block at 722 needs 722 + 158 + 20 = 900, exactly the minimum width; each
// lane's last block is its rightmost because blocks are sorted and pushed apart.
double track_width(const std::vector<LaidOutLane>& lanes) {
    double width = kMinTrackWidth;
    for (const LaidOutLane& lane : lanes) {
        if (!lane.blocks.empty()) width = std::max(width, lane.blocks.back().x + kBlockWidth + kRightMargin);
    }
    return width;
}

// Example: with tick_span 702 and count 5 the ticks sit at 20, 195.5, 371, 546.5 and 722; a count
// of 1 gives one tick at the margin with fraction 0.
std::vector<Tick> axis_ticks(std::int64_t t_min, std::int64_t t_max, double tick_span, int count) {
    if (t_max <= t_min) return {Tick{.x = kLeftMargin, .label = services::trace::event_time_text(t_min)}};
    const double span = static_cast<double>(t_max - t_min);
    std::vector<Tick> ticks;
    for (int i = 0; i < count; ++i) {
        const double fraction = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        const std::int64_t offset = services::trace::saturating_truncate(span * fraction);
        ticks.push_back(
            {.x = fraction * tick_span + kLeftMargin,
             .label = i == 0 ? services::trace::event_time_text(t_min + offset) : services::trace::gap_text(offset)});
    }
    return ticks;
}

// Off-path lanes take no track row and no part in the track width; the axis span is the track
// width less the inset, which is 702 at the minimum width of 900, matching the plot span.
TraceLayout lay_out(const TraceResult& result) {
    TraceLayout layout;
    for (std::size_t index = 0; index < result.lanes.size(); ++index) {
        const Lane& lane = result.lanes[index];
        if (lane.state == LaneState::OffPath) {
            layout.off_path.push_back(lane.name);
            continue;
        }
        layout.lanes.push_back({.lane = index, .blocks = lane_blocks(lane, result)});
    }
    layout.track_width = track_width(layout.lanes);
    if (result.time_range) {
        layout.ticks =
            axis_ticks(result.time_range->t_min, result.time_range->t_max, layout.track_width - kAxisInset, kTickCount);
    }
    return layout;
}

std::string track_style(double width) { return "width:" + platform::json::plain_decimal_text(width) + "px;"; }

std::string tick_style(double x) { return "left:" + platform::json::plain_decimal_text(x) + "px;"; }

// The left text is reserved for together with "left:" (five characters) and the shared width tail,
// so the string is built with one allocation.
std::string block_style(double x) {
    // Every block has the same width: its text is made once.
    static const std::string kWidth = "px; width:" + platform::json::plain_decimal_text(kBlockWidth) + "px;";
    const std::string left = platform::json::plain_decimal_text(x);
    std::string style;
    style.reserve(5 + left.size() + kWidth.size());
    style += "left:";
    style += left;
    style += kWidth;
    return style;
}

}  // namespace larkspur::screens::trace_view
