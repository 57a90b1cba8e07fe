// What several end-to-end tests find in the account window: its tabs and fields, and the lanes
// of the trace as text.
#pragma once

namespace larkspur::tests::e2e {

inline constexpr const char* kSetupTab = ".topbar-tab[title^='Setup']";
inline constexpr const char* kTraceTab = ".topbar-tab[title^='Trace']";
inline constexpr const char* kKeySelect = ".key-panel .role-grid .az-field:nth-child(1) select";
inline constexpr const char* kFollowInput = ".follow-panel input[type='text']";

// The "lane-name: state" of every lane drawn, in screen order.
inline constexpr const char* kLanesScript = R"(
return [...document.querySelectorAll('.trace-track .lane')].map((lane) =>
  lane.querySelector('.lane-name').textContent + ': ' + lane.className.replace('lane ', ''));
)";

}  // namespace larkspur::tests::e2e
