// The Welcome screen's state values and the values derived from them.
#include "screens/welcome/welcome_state.hpp"

#include <set>
#include <variant>

#include "services/local_store/store.hpp"

namespace larkspur::screens::welcome {

// The values are created in this order on every render. The status starts as CliMissing with
// `checking` true, so the first render shows the check under way. `recents` starts from the
// store's recent accounts.
WelcomeState use_welcome_state(ui::Scope& cx) {
    return WelcomeState{
        .login_status = cx.use_signal(AzStatus{AzStatus::CliMissing{}}),
        .checking = cx.use_signal(true),
        .found_accounts = cx.use_signal(std::vector<CosmosAccount>{}),
        .discovery_error = cx.use_signal(std::optional<std::string>{}),
        .skipped = cx.use_signal(std::vector<SkippedSubscription>{}),
        .discovering = cx.use_signal(false),
        .chosen_account = cx.use_signal(std::string{}),
        .login_error = cx.use_signal(std::optional<std::string>{}),
        .recents = cx.use_signal_with([] { return services::local_store::load_store().recent_accounts; }),
        .subscription_count = cx.use_signal(std::size_t{0}),
    };
}

// Only the SignedIn alternative counts as signed in. CliMissing and NotSignedIn do not.
bool is_signed_in(const AzStatus& status) { return std::holds_alternative<AzStatus::SignedIn>(status.outcome); }

// Example: accounts in s1, s1 and s2 plus one skipped subscription give the set {s1, s2}, so 2 + 1
// = 3. A subscription that listed no accounts and was not skipped is not counted.
std::size_t subscription_total(const std::vector<CosmosAccount>& accounts,
                               const std::vector<SkippedSubscription>& skipped) {
    std::set<std::string> subscriptions;
    for (const CosmosAccount& account : accounts) subscriptions.insert(account.subscription_id);
    return subscriptions.size() + skipped.size();
}

}  // namespace larkspur::screens::welcome
