// Type-ahead suggestions for the follow input: a debounced search of the chosen key's values.
#pragma once

#include "screens/home/home_state.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace larkspur::screens::home {

// How long the input must stay unchanged before its search runs.
inline constexpr std::chrono::milliseconds kSuggestDelay{350};

// Runs on every change of the follow input; reads the analysis and the key choice without
// subscribing.
void suggest_effect(ui::Scope& cx, const std::string& endpoint, const SuggestValues& suggest,
                    const ui::Memo<LinkDiscovery>& analysis, const ui::Signal<std::string>& key_field);

// Waits, searches, and publishes only while the input, trimmed, still reads `typed`.
ui::Task suggest_values_task(std::string typed, std::string endpoint, std::vector<std::string> containers,
                             KeyCandidate key, SuggestValues suggest);

}  // namespace larkspur::screens::home
