// Turning a document into a TraceEvent: time, label, facts and the matched key text.
#include "services/trace/event.hpp"

#include "platform/text/text.hpp"
#include "services/trace/document.hpp"
#include "services/trace/time.hpp"

#include <algorithm>

namespace larkspur::services::trace {
namespace {

constexpr std::size_t kMaxFacts = 3;
constexpr std::size_t kMaxFactScalars = 28;
constexpr std::size_t kMaxTopLevelFactBytes = 28;

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::vector<Fact> facts_of(const Json& doc, const TraceSetupChoice& setup, std::vector<std::string> used) {
    std::vector<Fact> facts;
    for (const std::string& path : setup.facts) {
        if (facts.size() >= kMaxFacts) break;
        if (contains(used, path)) continue;
        const Json* value = value_at_path(doc, path);
        if (value == nullptr) continue;
        const auto text = scalar_text(*value);
        if (!text) continue;
        facts.push_back({.name = std::string(last_segment(path, '.')),
                         .value = platform::text::shown_text(*text, kMaxFactScalars)});
        used.push_back(path);
    }
    if (!doc.is_object()) return facts;
    for (const auto& [name, member] : doc.items()) {
        if (facts.size() >= kMaxFacts) break;
        if (discover::is_system_property(name) || contains(used, platform::text::to_lower(name))) continue;
        const auto text = scalar_text(member);
        if (text && text->size() <= kMaxTopLevelFactBytes) facts.push_back({.name = name, .value = *text});
    }
    return facts;
}

}  // namespace

TraceEvent trace_event(const Json& doc, const TraceSetupChoice& setup, std::string_view path,
                       std::string_view key_field, std::string_view id) {
    TraceEvent event;
    if (!setup.order_by.empty()) {
        if (const Json* value = value_at_path(doc, setup.order_by)) event.time = event_time(*value);
    }

    std::optional<std::string> label;
    if (const Json* value = value_at_path(doc, setup.label)) label = scalar_text(*value);
    // The label is only ever shown (the block, its title, the document panel's heading), so a
    // label field holding a payload gives the payload's start.
    if (!label) {
        event.label = std::string(last_segment(path, '/'));
    } else if (label->size() <= platform::text::kShownTextScalars) {
        event.label = std::move(*label);  // no more characters than bytes: nothing to cut
    } else {
        event.label = platform::text::shown_text(*label);
    }

    const std::string lower_key = platform::text::to_lower(key_field);
    event.facts = facts_of(doc, setup, {lower_key, setup.order_by, setup.label});

    if (const Json* value = value_at_path(doc, lower_key)) event.matched = scalar_text(*value).value_or("");
    if (event.time) event.time_text = event_time_text(*event.time);
    event.id = std::string(id);
    event.source = std::string(path);
    event.doc = doc;
    return event;
}

}  // namespace larkspur::services::trace
