// What the Welcome screen does: its background tasks (the sign-in check, the wait for a
// sign-in, the account discovery) and its event handlers. All run on the UI thread and report
// only by writing the screen's state values.
#pragma once

#include "screens/welcome/welcome_state.hpp"

namespace larkspur::screens::welcome {

// How often and how many times the sign-in is checked after "Connect to Azure".
inline constexpr std::chrono::milliseconds kSignInPollInterval{5000};
inline constexpr int kSignInPollAttempts = 24;

// Spawned once per mount: checks the sign-in and, when signed in, discovers the accounts.
ui::Task check_sign_in_task(ui::Scope& cx, WelcomeState state);

// Marks a discovery as running and starts it.
void load_accounts(ui::Scope& cx, const WelcomeState& state);

void connect_to_azure_clicked(ui::Scope& cx, const WelcomeState& state);
// Both "Sign in again" buttons: only start `az login`.
void sign_in_again_clicked(const WelcomeState& state);
void account_select_changed(const WelcomeState& state, const ui::Event& event);
// `shown` is the account list the button was rendered with.
void connect_clicked(ui::Scope& cx, const WelcomeState& state, const std::vector<CosmosAccount>& shown);
void open_recent_clicked(ui::Scope& cx, const WelcomeState& state, const CosmosAccount& account);
void forget_recent_clicked(const WelcomeState& state, const std::string& endpoint);

}  // namespace larkspur::screens::welcome
