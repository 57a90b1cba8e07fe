// The desktop's light or dark preference: the freedesktop settings portal, else GNOME's
// GSettings colour scheme. Only an explicit light preference counts as light.
#pragma once

#include <chrono>

namespace larkspur::platform::folders {

// Asked afresh at every call; quick (a short D-Bus timeout) and never failing: no portal, no
// schema, no answer or an odd answer all mean dark.
[[nodiscard]] bool detect_light_theme();

// How long the portal may take to answer. A window waits for it at its first render, so a
// desktop whose portal does not answer must not hold it up.
inline constexpr std::chrono::milliseconds kPortalTimeLimit{300};

// The limit in force: kPortalTimeLimit unless set otherwise (tests with a stand-in portal on a
// loaded machine set a long one).
[[nodiscard]] std::chrono::milliseconds portal_time_limit();
void set_portal_time_limit(std::chrono::milliseconds limit);

}  // namespace larkspur::platform::folders
