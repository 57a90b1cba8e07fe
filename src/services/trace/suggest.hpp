// Type-ahead suggestions: values of the chosen key that contain the typed text.
#pragma once

#include "services/cosmos/cosmos.hpp"
#include "services/discover/discovery.hpp"

#include <string>
#include <vector>

namespace larkspur::services::trace {

// Texts shorter than this (in bytes, once trimmed) get no suggestions.
inline constexpr std::size_t kMinSuggestBytes = 4;
// Values read from one container, and values returned.
inline constexpr std::uint64_t kSuggestLimit = 25;

// Up to 25 distinct string values of the key, in byte order, that contain `text` (trimmed)
// ignoring letter case; one query per container in which the key has a field (one per form of
// a path with a full stop, sql_paths), stopping once
// more than 24 values are gathered, or once a query timed out. Failures give fewer values,
// never an error.
[[nodiscard]] std::vector<std::string> suggest_values(const std::string& endpoint,
                                                      const std::vector<std::string>& containers,
                                                      const discover::KeyCandidate& key, const std::string& text,
                                                      const cosmos::ClientSettings& settings = {});

}  // namespace larkspur::services::trace
