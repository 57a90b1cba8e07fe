// One lane of the trace view: its head (name, key field, how long after the trace's first
// document it started) and its body (a note, or the documents as clickable blocks).
#pragma once

#include "platform/ui/ui.hpp"
#include "screens/trace_view/layout.hpp"
#include "services/local_store/records.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::screens::trace_view {

namespace ui = platform::ui;

// A lane as the rows' props hold it: a part of the view's props, shared from one render to the
// next, so handing it to a row costs a reference count, and a row's props compare at once when
// they hold the same lane. Never changed once shared.
class SharedLane {
 public:
    SharedLane() : m_lane(std::make_shared<const Lane>()) {}
    explicit SharedLane(std::shared_ptr<const Lane> lane) : m_lane(std::move(lane)) {}
    const Lane& get() const { return *m_lane; }
    // The same lane: the same object, or equal contents.
    bool operator==(const SharedLane& other) const { return m_lane == other.m_lane || *m_lane == *other.m_lane; }

 private:
    std::shared_ptr<const Lane> m_lane;
};

struct LaneRowProps {
    std::optional<std::int64_t> ref_time{};  // t_min of the trace, when it has a time range
    SharedLane lane{};
    std::vector<Block> blocks{};            // from the layout, left to right; each names its event in `lane`
    std::vector<bool> errored{};            // per event of `lane`: its document matches an error rule
    std::optional<std::string> selected{};  // id of the selected event
    ui::Callback<std::string> on_select{};  // with the id of a clicked block
    bool operator==(const LaneRowProps&) const = default;
};

// "block", then " errored" when the document matches a rule, then " selected".
[[nodiscard]] std::string block_class(const TraceEvent& event, bool errored,
                                      const std::optional<std::string>& selected);

// How long after `ref_time` the lane's earliest timed document came; none when it came first,
// or when there is nothing to compare.
[[nodiscard]] std::optional<std::string> lane_gap(const Lane& lane, std::optional<std::int64_t> ref_time);

ui::Node render_lane_row(ui::Scope& cx, const LaneRowProps& props);

inline constexpr ui::Component<LaneRowProps> LaneRow{"larkspur::screens::trace_view::LaneRow", &render_lane_row};

}  // namespace larkspur::screens::trace_view
