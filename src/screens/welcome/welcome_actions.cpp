// The Welcome screen's tasks and handlers. The Azure CLI runs as blocking jobs, except
// `az login`, which is only started and never awaited: its outcome is learnt by checking the
// sign-in again.
#include "screens/welcome/welcome_actions.hpp"

#include <algorithm>

#include "screens/welcome/welcome.hpp"
#include "services/azure_cli/discovery.hpp"
#include "services/azure_cli/sign_in.hpp"
#include "services/local_store/store.hpp"

namespace larkspur::screens::welcome {
namespace {

namespace azure_cli = services::azure_cli;
namespace local_store = services::local_store;

// One sign-in check as a blocking job; a job that failed counts as not signed in.
ui::BlockingAwaitable<AzStatus (*)()> check_job() { return ui::blocking(&azure_cli::az_status); }

AzStatus status_of(const ui::JobResult<AzStatus>& job) {
    return job ? *job : AzStatus{AzStatus::NotSignedIn{}};
}

void show_status(const WelcomeState& state, const AzStatus& status) {
    state.login_status.set(status);
    state.checking.set(false);
}

ui::Task load_accounts_task(WelcomeState state) {
    auto discovery_job = ui::blocking(&azure_cli::discover_accounts);
    const auto job = co_await discovery_job;
    if (job && *job) {
        state.found_accounts.set((*job)->accounts);
        state.skipped.set((*job)->skipped);
        state.subscription_count.set((*job)->subscription_count);
        state.discovery_error.set(std::nullopt);
    } else {
        state.found_accounts.set({});
        state.skipped.set({});
        state.subscription_count.set(0);
        state.discovery_error.set(job ? job->error() : job.error().message);
    }
    state.discovering.set(false);
}

ui::Task wait_for_sign_in_task(ui::Scope& cx, WelcomeState state) {
    for (int attempt = 0; attempt < kSignInPollAttempts; ++attempt) {
        co_await ui::sleep(kSignInPollInterval);
        auto job = check_job();
        const AzStatus status = status_of(co_await job);
        show_status(state, status);
        if (is_signed_in(status)) {
            load_accounts(cx, state);
            co_return;
        }
    }
}

// Starts `az login`; when it cannot start, says why. True when it started.
bool start_login(const WelcomeState& state) {
    state.login_error.set(std::nullopt);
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
    const AzStatus status = status_of(co_await job);
    show_status(state, status);
    if (is_signed_in(status)) load_accounts(cx, state);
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
