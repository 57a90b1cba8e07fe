// The orders of a trace, each a "comes before" comparison for a stable sort.
#pragma once

#include "services/trace/records.hpp"

#include <cstdint>

namespace larkspur::services::trace {

// Timed events first, by time; events without a time after them.
[[nodiscard]] bool event_order(const TraceEvent& a, const TraceEvent& b);

// By state rank (Reached, Awaiting, Failed, OffPath), then earliest event time (untimed lanes
// last), then name byte-wise.
[[nodiscard]] bool lane_order(const Lane& a, const Lane& b);

// Larger count first, then text byte-wise.
[[nodiscard]] bool match_order(const ValueMatch& a, const ValueMatch& b);

[[nodiscard]] int state_rank(LaneState state);

// The smallest event time of the lane; the largest signed 64-bit value when none has a time.
[[nodiscard]] std::int64_t earliest_time(const Lane& lane);

void sort_events(std::vector<TraceEvent>& events);
void sort_lanes(std::vector<Lane>& lanes);

}  // namespace larkspur::services::trace
