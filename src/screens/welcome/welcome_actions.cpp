// The Welcome screen's tasks and handlers. The Azure CLI runs as blocking jobs, except
// `az login`, which is only started and never awaited: its outcome is learnt by checking the
// sign-in again.
#include "screens/welcome/welcome_actions.hpp"

#include <algorithm>

#include "screens/welcome/welcome.hpp"
#include "services/azure_cli/discovery.hpp"
#include "services/azure_cli/sign_in.hpp"
#include "services/cosmos/cosmos.hpp"
#include "services/local_store/store.hpp"

namespace larkspur::screens::welcome {
namespace {

namespace azure_cli = services::azure_cli;
namespace local_store = services::local_store;

// One sign-in check as a blocking job; a job that failed counts as not signed in (check_action).
ui::BlockingAwaitable<AzStatus (*)()> check_job() { return ui::blocking(&azure_cli::az_status); }

// The end of a sign-in check: its status, then checking := false.
ui::Action<AzStatus> check_action(const WelcomeState& state) {
    return {
        .pending = state.checking,
        .value = [status = state.login_status](AzStatus checked) { status.set(std::move(checked)); },
        .error = [status = state.login_status](std::string) { status.set(AzStatus{AzStatus::NotSignedIn{}}); },
    };
}

// The end of a discovery: the accounts found, or none and the error, then discovering := false.
ui::Action<azure_cli::AccountDiscovery> discovery_action(const WelcomeState& state) {
    return {
        .pending = state.discovering,
        .value =
            [state](azure_cli::AccountDiscovery found) {
                state.found_accounts.set(std::move(found.accounts));
                state.skipped.set(std::move(found.skipped));
                state.subscription_count.set(found.subscription_count);
                state.discovery_error.set(std::nullopt);
            },
        .error =
            [state](std::string error) {
                state.found_accounts.set({});
                state.skipped.set({});
                state.subscription_count.set(0);
                state.discovery_error.set(std::move(error));
            },
    };
}

ui::Task load_accounts_task(WelcomeState state) {
    auto discovery_job = ui::blocking(&azure_cli::discover_accounts);
    auto discovered = co_await discovery_job;
    discovery_action(state).finish(std::move(discovered));
}

ui::Task wait_for_sign_in_task(ui::Scope& cx, WelcomeState state) {
    for (int attempt = 0; attempt < kSignInPollAttempts; ++attempt) {
        co_await ui::sleep(kSignInPollInterval);
        auto job = check_job();
        auto checked = co_await job;
        check_action(state).finish(std::move(checked));
        if (is_signed_in(state.login_status.peek())) {
            // A token fetched while az login ran may still be the old identity's.
            services::cosmos::forget_tokens();
            load_accounts(cx, state);
            co_return;
        }
    }
}

// Starts `az login`; when it cannot start, says why. True when it started.
bool start_login(const WelcomeState& state) {
    state.login_error.set(std::nullopt);
    services::cosmos::forget_tokens();  // the new sign-in may be someone else's
    const auto started = azure_cli::az_login();
    if (!started) state.login_error.set(started.error());
    return started.has_value();
}

void remember_and_open(ui::Scope& cx, const WelcomeState& state, const CosmosAccount& account) {
    state.recents.set(local_store::remember_account(account));
    const AccountWindowOpener* opener = cx.context<AccountWindowOpener>();
    if (opener != nullptr && opener->open) opener->open(cx.window(), account);
}

}  // namespace

ui::Task check_sign_in_task(ui::Scope& cx, WelcomeState state) {
    auto job = check_job();
    auto checked = co_await job;
    check_action(state).finish(std::move(checked));
    if (is_signed_in(state.login_status.peek())) load_accounts(cx, state);
}

void load_accounts(ui::Scope& cx, const WelcomeState& state) {
    state.discovering.set(true);
    cx.spawn(load_accounts_task(state));
}

void connect_to_azure_clicked(ui::Scope& cx, const WelcomeState& state) {
    if (!start_login(state)) return;
    state.checking.set(true);
    cx.spawn(wait_for_sign_in_task(cx, state));
}

void sign_in_again_clicked(const WelcomeState& state) { (void)start_login(state); }

void account_select_changed(const WelcomeState& state, const ui::Event& event) {
    state.chosen_account.set(event.value);
}

void connect_clicked(ui::Scope& cx, const WelcomeState& state, const std::vector<CosmosAccount>& shown) {
    const std::string& chosen = state.chosen_account.peek();
    const auto account = std::ranges::find(shown, chosen, &CosmosAccount::name);
    if (account == shown.end()) return;
    const CosmosAccount picked = *account;
    remember_and_open(cx, state, picked);
}

void open_recent_clicked(ui::Scope& cx, const WelcomeState& state, const CosmosAccount& account) {
    remember_and_open(cx, state, account);
}

void forget_recent_clicked(const WelcomeState& state, const std::string& endpoint) {
    state.recents.set(local_store::forget_account(endpoint));
}

}  // namespace larkspur::screens::welcome
