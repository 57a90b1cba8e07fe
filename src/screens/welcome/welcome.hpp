// The Welcome screen: the Azure CLI sign-in state, the Cosmos DB accounts found across the
// user's subscriptions and the recently opened accounts, each opened in a window of its own.
#pragma once

#include <functional>

#include "platform/ui/ui.hpp"
#include "services/local_store/records.hpp"

namespace larkspur::screens::welcome {

namespace ui = larkspur::platform::ui;

// How "Connect →" and "Open →" open an account's window. Welcome does not make windows itself:
// it reads this from the context its window root provides (ui::Scope::context); without a
// provider they only remember the account.
struct AccountWindowOpener {
    std::function<void(ui::Window& from, const services::local_store::CosmosAccount& account)> open{};
};

ui::Node render_welcome(ui::Scope& cx, const ui::NoProps& props);

// Without props: every mount starts afresh, reading the recent accounts and checking the
// sign-in again.
inline constexpr ui::Component<ui::NoProps> Welcome{"larkspur::screens::welcome::Welcome", &render_welcome};

}  // namespace larkspur::screens::welcome
