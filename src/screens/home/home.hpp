// Stand-in for the Home screen until the real one lands: the props it gets from the window
// root, and a top bar with "‹ Back" and the account's name.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/local_store/records.hpp"

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;

struct HomeProps {
    services::local_store::CosmosAccount account;
    ui::Signal<bool> light_theme;  // the window's theme flag, owned by the window root
    ui::Callback<> on_back;
    bool operator==(const HomeProps&) const = default;
};

inline ui::Node render_home(ui::Scope&, const HomeProps& props) {
    return ui::div().cls("app-shell")(ui::div().cls("topbar")(
        ui::button().cls("btn btn-back").on_click([back = props.on_back] { back(); })("‹ Back"),
        ui::span().cls("account-tag")(props.account.name)));
}

inline constexpr ui::Component<HomeProps> Home{"larkspur::screens::home::Home", &render_home};

}  // namespace larkspur::screens::home
