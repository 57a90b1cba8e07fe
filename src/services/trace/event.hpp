// One returned document made into a timed event of a lane.
#pragma once

#include "services/trace/records.hpp"

#include <string_view>

namespace larkspur::services::trace {

// Time from the setup's order-by path, label from its label path (else the container name),
// up to three facts, and the text of the key field. `key_field` is spelt as the key entry
// stores it; it is lower-cased for the lookup. Never fails.
[[nodiscard]] TraceEvent trace_event(const Json& doc, const TraceSetupChoice& setup, std::string_view path,
                                     std::string_view key_field, std::string_view id);

}  // namespace larkspur::services::trace
