// The JSON form of events.
#include "platform/ui/edit.hpp"

#include <nlohmann/json.hpp>

namespace larkspur::platform::ui {

using nlohmann::json;

// Reads a page event from JSON without throwing: malformed text comes back discarded. Id must be
// an unsigned number and event a string; value and key are optional, left as they are when missing
// or null, and any other kind is an error.
std::expected<Event, std::string> read_event(std::string_view text) {
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::unexpected("event: not a JSON object");
    }
    const auto id = parsed.find("id");
    const auto name = parsed.find("event");
    if (id == parsed.end() || !id->is_number_unsigned()) {
        return std::unexpected("event: \"id\" must be a node id");
    }
    if (name == parsed.end() || !name->is_string()) {
        return std::unexpected("event: \"event\" must be a text");
    }
    Event event;
    event.node = id->get<NodeId>();
    event.name = name->get<std::string>();
    // Both optional fields go through the same check.
    for (auto [key, field] : {std::pair{"value", &event.value}, std::pair{"key", &event.key}}) {
        const auto found = parsed.find(key);
        if (found == parsed.end() || found->is_null()) continue;
        if (!found->is_string()) return std::unexpected(std::string("event: \"") + key + "\" must be a text");
        *field = found->get<std::string>();
    }
    return event;
}

}  // namespace larkspur::platform::ui
