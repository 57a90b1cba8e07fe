// The scripts the window root runs in its page: the style sheet as one style element, and the
// theme as the body's class.
#pragma once

#include <string>
#include <string_view>

namespace larkspur {

// Adds a style element with id "larkspur-css" holding `sheet`, unless the page has one. The
// sheet travels in a template literal, escaped so that it arrives byte for byte.
[[nodiscard]] std::string style_script(std::string_view sheet);

// Replaces the body's whole class attribute: "light", or nothing for the dark theme. The new
// colours are taken at once, without the transitions some elements have on hover.
[[nodiscard]] std::string theme_script(bool light);

}  // namespace larkspur
