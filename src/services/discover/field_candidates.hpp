// The order-by suggestions (timestamp-shaped fields, then the fixed "_ts") and the rows
// suggestions (low-cardinality text fields), each best first.
#pragma once

#include "services/discover/discovery.hpp"
#include "services/local_store/scan_records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::discover {

// A date such as 2024-01-17 at its start, or whole epoch seconds or milliseconds in the range
// the trace reads as times.
[[nodiscard]] bool has_timestamp_shape(std::string_view value);

// `containers` is the discovery's path list, one per schema.
[[nodiscard]] std::vector<FieldCandidate> order_by_candidates(const std::vector<local_store::ContainerSchema>& schemas,
                                                              const std::vector<std::string>& containers);

[[nodiscard]] std::vector<FieldCandidate> rows_candidates(const std::vector<local_store::ContainerSchema>& schemas,
                                                          const std::vector<std::string>& containers);

}  // namespace larkspur::services::discover
