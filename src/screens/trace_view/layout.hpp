// The layout of a trace on the shared time axis: block positions per lane, the track width,
// the axis ticks, and the inline style texts that carry them.
#pragma once

#include "services/trace/records.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace larkspur::screens::trace_view {

using services::trace::Lane;
using services::trace::TraceEvent;
using services::trace::TraceResult;

// Pixels.
inline constexpr double kLeftMargin = 20;
inline constexpr double kPlotSpan = 702;
inline constexpr double kBlockWidth = 158;
inline constexpr double kBlockGap = 10;
inline constexpr double kUntimedSpacing = 168;
inline constexpr double kMinTrackWidth = 900;
inline constexpr double kRightMargin = 20;
inline constexpr double kAxisInset = kBlockWidth + 40;
inline constexpr int kTickCount = 5;

// One event of a lane at its horizontal position, from the left edge of the lane's body. The
// event is named by its place in the lane's events rather than copied: events carry whole
// documents, and the lane that holds them is always at hand where a block is.
struct Block {
    double x = 0;
    std::size_t event = 0;  // index into the lane's events
    bool operator==(const Block&) const = default;
};

// A drawn lane, named by its place in the result laid out, with its blocks.
struct LaidOutLane {
    std::size_t lane = 0;         // index into the result's lanes
    std::vector<Block> blocks{};  // left to right
    bool operator==(const LaidOutLane&) const = default;
};

struct Tick {
    double x = 0;  // from the left edge of the axis
    std::string label{};
    bool operator==(const Tick&) const = default;
};

struct TraceLayout {
    std::vector<LaidOutLane> lanes{};     // every lane that is not off-path, in lane order
    std::vector<std::string> off_path{};  // names of the off-path lanes, in lane order
    double track_width = kMinTrackWidth;
    std::vector<Tick> ticks{};  // empty without a time range
    bool operator==(const TraceLayout&) const = default;
};

// The blocks of one lane of `result`: timed events on the plot span (all at the left margin
// without a usable span), untimed ones 168 apart from the left margin, sorted by x and pushed
// apart so that neighbours never overlap.
[[nodiscard]] std::vector<Block> lane_blocks(const Lane& lane, const TraceResult& result);

// Moves each block, left to right, to at least the previous block's x plus a block and a gap.
void push_apart(std::vector<Block>& blocks);

// The minimum width, or wide enough for the rightmost block of every lane plus the margin.
[[nodiscard]] double track_width(const std::vector<LaidOutLane>& lanes);

// With t_max > t_min: `count` ticks spread over `tick_span`, the first labelled with the time
// of t_min and the others with their offset from it; with t_max = t_min one tick at the margin.
[[nodiscard]] std::vector<Tick> axis_ticks(std::int64_t t_min, std::int64_t t_max, double tick_span, int count);

[[nodiscard]] TraceLayout lay_out(const TraceResult& result);

// Inline styles of the track, an axis tick and a block.
[[nodiscard]] std::string track_style(double width);
[[nodiscard]] std::string tick_style(double x);
[[nodiscard]] std::string block_style(double x);

}  // namespace larkspur::screens::trace_view
