// The root component of every window: the window's account, theme, style sheet, update check
// and banner, and the choice between Welcome and Home. Also the calls that make windows.
#pragma once

#include <optional>

#include "platform/ui/ui.hpp"
#include "services/local_store/records.hpp"

namespace larkspur {

struct WindowRootProps {
    std::optional<services::local_store::CosmosAccount> account{};  // absent for the first window
    bool operator==(const WindowRootProps&) const = default;
};

platform::ui::Node render_window_root(platform::ui::Scope& cx, const WindowRootProps& props);

inline constexpr platform::ui::Component<WindowRootProps> WindowRoot{"larkspur::WindowRoot", &render_window_root};

// The root of the first window: WindowRoot without an account.
[[nodiscard]] platform::ui::Node launch_root();

// The root of a further window.
[[nodiscard]] platform::ui::Node window_root_dom(WindowRootProps props);

// Opens one more window, titled after the account, whose root holds the account; returns at
// once. `from` is the window the request is made in (a component's cx.window()).
void open_account_window(platform::ui::Window& from, const services::local_store::CosmosAccount& account);

}  // namespace larkspur
