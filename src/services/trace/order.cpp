// Event, lane and match orders.
#include "services/trace/order.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

namespace larkspur::services::trace {

bool event_order(const TraceEvent& a, const TraceEvent& b) { return a.time && (!b.time || *a.time < *b.time); }

int state_rank(LaneState state) {
    switch (state) {
    case LaneState::Reached:
        return 0;
    case LaneState::Awaiting:
        return 1;
    case LaneState::Failed:
        return 2;
    case LaneState::OffPath:
        return 3;
    }
    return 3;
}

std::int64_t earliest_time(const Lane& lane) {
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (const TraceEvent& event : lane.events) {
        if (event.time && *event.time < earliest) earliest = *event.time;
    }
    return earliest;
}

bool lane_order(const Lane& a, const Lane& b) {
    return std::forward_as_tuple(state_rank(a.state), earliest_time(a), a.name) <
           std::forward_as_tuple(state_rank(b.state), earliest_time(b), b.name);
}

bool match_order(const ValueMatch& a, const ValueMatch& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.text < b.text;
}

void sort_events(std::vector<TraceEvent>& events) { std::stable_sort(events.begin(), events.end(), event_order); }

void sort_lanes(std::vector<Lane>& lanes) {
    // The same order as lane_order, with each lane's earliest time taken once instead of at
    // every comparison.
    struct Keyed {
        int rank;
        std::int64_t earliest;
        std::size_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        keyed.push_back({state_rank(lanes[i].state), earliest_time(lanes[i]), i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.earliest != b.earliest) return a.earliest < b.earliest;
        return lanes[a.index].name < lanes[b.index].name;
    });
    std::vector<Lane> sorted;
    sorted.reserve(lanes.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(lanes[k.index]));
    lanes = std::move(sorted);
}

}  // namespace larkspur::services::trace
