// Regrouping a trace by a rows field, and error-rule matching.
#include "services/trace/regroup.hpp"

#include "platform/text/text.hpp"
#include "services/trace/document.hpp"
#include "services/trace/order.hpp"

#include <map>
#include <set>

namespace larkspur::services::trace {
namespace {

std::string joined(const std::set<std::string>& texts, std::string_view separator) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

}  // namespace

TraceResult group_by_value(const TraceResult& result, std::string_view rows_field,
                           const std::vector<std::string>& known_values) {
    if (rows_field.empty()) return result;
    const std::string missing_name = "(no " + std::string(last_segment(rows_field, '.')) + ")";

    // std::map keeps the lane names in byte order, each once.
    std::map<std::string, std::vector<TraceEvent>> groups;
    for (const std::string& value : known_values) groups.try_emplace(value);
    std::vector<Lane> failed;
    for (const Lane& lane : result.lanes) {
        if (lane.state == LaneState::Failed) {
            failed.push_back(lane);
            continue;
        }
        for (const TraceEvent& event : lane.events) {
            std::optional<std::string> name;
            if (const Json* value = value_at_path(event.doc, rows_field)) name = scalar_text(*value);
            groups[name ? *name : missing_name].push_back(event);
        }
    }

    std::vector<Lane> lanes;
    lanes.reserve(groups.size() + failed.size());
    for (auto& [name, events] : groups) {
        Lane lane{.name = name, .events = std::move(events)};
        if (lane.events.empty()) {
            lane.state = LaneState::Awaiting;
        } else {
            sort_events(lane.events);
            std::set<std::string> sources;
            for (const TraceEvent& event : lane.events) sources.insert(event.source);
            lane.field = joined(sources, ", ");
            lane.state = LaneState::Reached;
        }
        lanes.push_back(std::move(lane));
    }
    for (Lane& lane : failed) lanes.push_back(std::move(lane));
    sort_lanes(lanes);

    return TraceResult{.time_range = result.time_range,
                       .value = result.value,
                       .key_name = result.key_name,
                       .lanes = std::move(lanes),
                       .matches = result.matches,
                       .total = result.total,
                       .fragment = result.fragment};
}

bool matches_error_rule(const Json& doc, const std::vector<local_store::ErrorRule>& rules) {
    for (const local_store::ErrorRule& rule : rules) {
        const Json* value = value_at_path(doc, rule.field);
        if (value == nullptr) continue;
        const auto text = scalar_text(*value);
        if (text && platform::text::equals_ignore_ascii_case(*text, rule.value)) return true;
    }
    return false;
}

}  // namespace larkspur::services::trace
