// The desktop's light or dark preference: the freedesktop settings portal, else GNOME's
// GSettings colour scheme. Only an explicit light preference counts as light.
#pragma once

namespace larkspur::platform::folders {

// Asked afresh at every call; quick (a short D-Bus timeout) and never failing: no portal, no
// schema, no answer or an odd answer all mean dark.
[[nodiscard]] bool detect_light_theme();

}  // namespace larkspur::platform::folders
