// The trace run over the containers and the two passes of a follow.
#include "services/trace/run.hpp"

#include "platform/text/text.hpp"
#include "services/trace/event.hpp"
#include "services/trace/order.hpp"
#include "services/trace/query.hpp"

#include <algorithm>
#include <map>

namespace larkspur::services::trace {
namespace {

Lane container_lane(const TraceSetupChoice& setup, cosmos::Client& client, const std::string& path,
                    const ContainerName& name, const discover::KeyEntry& entry, bool fragment) {
    auto documents = cosmos::run_query(follow_query(entry.field, setup.value, fragment), client, name.database,
                                       name.container, kTraceLimit);
    if (!documents) {
        return {.name = path, .field = entry.field, .error = documents.error(), .state = LaneState::Failed};
    }
    Lane lane{.name = path, .field = entry.field};
    lane.events.reserve(documents->size());
    for (std::size_t i = 0; i < documents->size(); ++i) {
        lane.events.push_back(trace_event((*documents)[i], setup, path, entry.field, path + "#" + std::to_string(i)));
    }
    sort_events(lane.events);
    lane.state = lane.events.empty() ? LaneState::Awaiting : LaneState::Reached;
    return lane;
}

}  // namespace

std::string fragment_failed_text(std::string_view error) { return "fragment search: " + std::string(error); }

std::string not_queried_text(std::string_view timed_out_path) {
    return "not queried: the account stopped answering (the query of " + std::string(timed_out_path) + " timed out)";
}

std::optional<ContainerName> split_container_path(std::string_view path) {
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return ContainerName{.database = std::string(path.substr(0, slash)),
                         .container = std::string(path.substr(slash + 1))};
}

const discover::KeyEntry* key_entry_for(const discover::KeyCandidate& key, std::string_view path) {
    const auto found = std::find_if(key.entries.begin(), key.entries.end(),
                                    [&](const discover::KeyEntry& entry) { return entry.container == path; });
    return found == key.entries.end() ? nullptr : &*found;
}

TraceResult run_trace(const TraceSetupChoice& setup, cosmos::Client& client, const std::vector<std::string>& containers,
                      bool fragment) {
    TraceResult result{.value = setup.value, .key_name = setup.key.name, .fragment = fragment};
    // Once a query of this run timed out the endpoint has stopped answering (a dropped VPN, say),
    // and each further query would wait as long again: the rest of the run is not sent.
    const std::uint64_t timed_out_before = client.http.timed_out_requests();
    const std::string* timed_out_path = nullptr;
    for (const std::string& path : containers) {
        const auto name = split_container_path(path);
        if (!name) continue;
        const discover::KeyEntry* entry = key_entry_for(setup.key, path);
        if (entry == nullptr) {
            result.lanes.push_back({.name = path, .state = LaneState::OffPath});
            continue;
        }
        if (timed_out_path != nullptr) {
            result.lanes.push_back({.name = path,
                                    .field = entry->field,
                                    .error = not_queried_text(*timed_out_path),
                                    .state = LaneState::Failed});
            continue;
        }
        result.lanes.push_back(container_lane(setup, client, path, *name, *entry, fragment));
        if (client.http.timed_out_requests() != timed_out_before) timed_out_path = &path;
    }
    sort_lanes(result.lanes);

    std::map<std::string, std::uint64_t> counts;
    for (const Lane& lane : result.lanes) {
        result.total += lane.events.size();
        for (const TraceEvent& event : lane.events) {
            if (event.time) {
                if (!result.time_range) {
                    result.time_range = TimeRange{.t_min = *event.time, .t_max = *event.time};
                } else {
                    result.time_range->t_min = std::min(result.time_range->t_min, *event.time);
                    result.time_range->t_max = std::max(result.time_range->t_max, *event.time);
                }
            }
            if (!event.matched.empty()) ++counts[event.matched];
        }
    }
    for (const auto& [text, count] : counts) result.matches.push_back({.text = text, .count = count});
    std::stable_sort(result.matches.begin(), result.matches.end(), match_order);
    return result;
}

TraceResult with_fragment_failures(TraceResult exact, const TraceResult& fragment) {
    std::multimap<std::string, std::string> failures;
    for (const Lane& lane : fragment.lanes) {
        if (lane.state == LaneState::Failed) failures.emplace(lane.name, lane.error.value_or(""));
    }
    if (failures.empty()) return exact;
    for (Lane& lane : exact.lanes) {
        if (lane.state != LaneState::Awaiting) continue;
        const auto failure = failures.find(lane.name);
        if (failure == failures.end()) continue;
        lane.state = LaneState::Failed;
        lane.error = fragment_failed_text(failure->second);
        failures.erase(failure);
    }
    sort_lanes(exact.lanes);
    return exact;
}

std::vector<Lane> failed_lanes(const std::vector<std::string>& containers, const std::string& error) {
    std::vector<Lane> lanes;
    lanes.reserve(containers.size());
    for (const std::string& path : containers) {
        lanes.push_back({.name = path, .error = error, .state = LaneState::Failed});
    }
    return lanes;
}

TraceResult follow_value(const std::string& endpoint, const std::vector<std::string>& containers,
                         const TraceSetupChoice& setup, const cosmos::ClientSettings& settings) {
    auto client = cosmos::make_client(endpoint, settings);
    if (!client) {
        return {.value = setup.value, .key_name = setup.key.name, .lanes = failed_lanes(containers, client.error())};
    }
    TraceResult exact = run_trace(setup, *client, containers, false);
    if (exact.total > 0 || platform::text::is_blank(setup.value)) return exact;
    TraceResult fragment = run_trace(setup, *client, containers, true);
    if (fragment.total > 0) return fragment;
    return with_fragment_failures(std::move(exact), fragment);
}

}  // namespace larkspur::services::trace
