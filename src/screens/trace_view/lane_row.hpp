// One lane of the trace view: its head (name, key field, how long after the trace's first
// document it started) and its body (a note, or the documents as clickable blocks).
#pragma once

#include "platform/ui/ui.hpp"
#include "screens/trace_view/layout.hpp"
#include "screens/trace_view/shared.hpp"
#include "services/local_store/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::screens::trace_view {

namespace ui = platform::ui;

struct LaneRowProps {
    std::optional<std::int64_t> ref_time{};  // t_min of the trace, when it has a time range
    SharedLane lane{};
    std::vector<Block> blocks{};            // from the layout, left to right; each names its event in `lane`
    std::vector<bool> errored{};            // per event of `lane`: its document matches an error rule
    std::optional<std::string> selected{};  // id of the selected event
    ui::Callback<std::string> on_select{};  // with the id of a clicked block
    bool operator==(const LaneRowProps&) const = default;
};

// A lane of more blocks than this holds them, in order, in stretches (class "lane-stretch") of
// this many, which lay nothing out of their own: the page leaves a stretch far from the view out
// whole (lanes_in_view.hpp), so that restyling the page does not restyle each of its blocks.
inline constexpr std::size_t kBlocksPerStretch = 16;

// "block", then " errored" when the document matches a rule, then " selected".
[[nodiscard]] std::string block_class(const TraceEvent& event, bool errored,
                                      const std::optional<std::string>& selected);

// How long after `ref_time` the lane's earliest timed document came; none when it came first,
// or when there is nothing to compare.
[[nodiscard]] std::optional<std::string> lane_gap(const Lane& lane, std::optional<std::int64_t> ref_time);

ui::Node render_lane_row(ui::Scope& cx, const LaneRowProps& props);

inline constexpr ui::Component<LaneRowProps> LaneRow{"larkspur::screens::trace_view::LaneRow", &render_lane_row};

}  // namespace larkspur::screens::trace_view
