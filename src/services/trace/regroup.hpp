// Work on a finished trace: one lane per value of a rows field, and error-rule matching.
#pragma once

#include "services/local_store/records.hpp"
#include "services/trace/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::trace {

// The trace with one lane per value of `rows_field` (and per known value), plus one for the
// documents without a value, "(no <last segment>)". Failed lanes are kept unchanged; off-path
// and awaiting container lanes go. An empty rows field returns the trace unchanged.
[[nodiscard]] TraceResult group_by_value(const TraceResult& result, std::string_view rows_field,
                                         const std::vector<std::string>& known_values);

// Whether the value at some rule's field has the rule's value as text, ignoring ASCII case.
[[nodiscard]] bool matches_error_rule(const Json& doc, const std::vector<local_store::ErrorRule>& rules);

}  // namespace larkspur::services::trace
