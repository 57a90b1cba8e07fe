// The Welcome screen: the Azure CLI sign-in state, the Cosmos DB accounts found across the
// user's subscriptions and the recently opened accounts, each opened in a window of its own.
#pragma once

#include "platform/ui/ui.hpp"

namespace larkspur::screens::welcome {

namespace ui = larkspur::platform::ui;

ui::Node render_welcome(ui::Scope& cx, const ui::NoProps& props);

// Without props: every mount starts afresh, reading the recent accounts and checking the
// sign-in again.
inline constexpr ui::Component<ui::NoProps> Welcome{"larkspur::screens::welcome::Welcome", &render_welcome};

}  // namespace larkspur::screens::welcome
