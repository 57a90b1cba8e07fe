// The markup of the Welcome screen's three parts: the sign-in status, the account form and
// the recent accounts.
#pragma once

#include "screens/welcome/welcome_state.hpp"

namespace larkspur::screens::welcome {

// The content of div `welcome-pick`.
[[nodiscard]] ui::Node status_block(ui::Scope& cx, const WelcomeState& state);
// div `az-form`, shown only while signed in.
[[nodiscard]] ui::Node account_form(ui::Scope& cx, const WelcomeState& state);
// div `profile-section`, shown only while there are recent accounts.
[[nodiscard]] ui::Node recent_accounts(ui::Scope& cx, const WelcomeState& state, bool signed_in);

}  // namespace larkspur::screens::welcome
