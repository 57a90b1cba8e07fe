// What the program prepares before its first window: the search path, the logging default,
// the window titles and the configuration of a window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/window.hpp"
#include "platform/webview/logging.hpp"

namespace larkspur {

inline constexpr std::string_view kLogFilterVariable = platform::webview::kLogFilterVariable;
// The program at info; the HTTP client and libcurl only when something goes wrong.
inline constexpr std::string_view kLogFilterDefault = "info,http=warn,curl=warn";

// The value of an environment variable when it is set and valid UTF-8 (empty included).
[[nodiscard]] std::optional<std::string> text_variable(std::string_view name);

// Appends the usual tool folders (and ~/.local/bin) to PATH, so that `az` is found also when
// the program is started from a desktop launcher; every entry is trimmed and kept once, at its
// first place.
void extend_search_path();

// Sets the logging filter variable to kLogFilterDefault unless it holds valid text already.
void set_log_filter_default();

// "larkspur 0.1.14", and "larkspur 0.1.14 — <name>" for an account's window.
[[nodiscard]] std::string first_window_title();
[[nodiscard]] std::string account_window_title(std::string_view account_name);

// A 1100 × 760 window whose web view keeps its data in the local application data folder.
[[nodiscard]] platform::ui::WindowConfig make_desktop_config(std::string title);

}  // namespace larkspur
