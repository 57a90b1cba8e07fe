// The screen of one opened Cosmos DB account: the props the window root hands it, and the
// component itself.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/local_store/records.hpp"

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;

struct HomeProps {
    services::local_store::CosmosAccount account{};
    ui::Signal<bool> light_theme{};  // the window's theme flag, owned by the window root
    ui::Callback<> on_back{};
    bool operator==(const HomeProps&) const = default;
};

ui::Node render_home(ui::Scope& cx, const HomeProps& props);

inline constexpr ui::Component<HomeProps> Home{"larkspur::screens::home::Home", &render_home};

}  // namespace larkspur::screens::home
