// discover_accounts: the subscription list, then one Cosmos DB list per subscription.
#include "services/azure_cli/discovery.hpp"

#include "platform/text/text.hpp"
#include "services/azure_cli/classify.hpp"
#include "services/azure_cli/commands.hpp"
#include "services/azure_cli/reading.hpp"
#include "services/azure_cli/runner.hpp"

#include <fmt/format.h>

namespace larkspur::services::azure_cli {
using platform::text::trim;

std::expected<AccountDiscovery, std::string> discover_accounts() {
    const auto listed = run_az(commands::account_list());
    if (!listed) return std::unexpected(fmt::format("az account list failed: {}", listed.error().message));
    // A command that ran but failed yields its trimmed standard error with no prefix; if standard
    // error is empty, so is the error.
    if (listed->exit_code != 0) return std::unexpected(trim(listed->standard_error));
    const auto subscriptions = read_subscriptions(listed->standard_output);
    // Any output that is not exactly one JSON list of subscriptions ends here with a "parse: "
    // error. A warning line printed before the JSON is one such case.
    if (!subscriptions) return std::unexpected(fmt::format("parse: {}", subscriptions.error()));

    // This counts every listed subscription, including those later skipped and those that hold no
    // account.
    AccountDiscovery discovery{.subscription_count = subscriptions->size()};
    for (const Subscription& subscription : *subscriptions) {
        // Commands run one at a time in list order, so the accounts come out grouped by
        // subscription in that order.
        const auto accounts_listed = run_az(commands::cosmosdb_list(subscription.id));
        if (!accounts_listed) {
            // A command that cannot be started ends the whole discovery, and accounts already
            // found are dropped with it.
            return std::unexpected(fmt::format("az cosmosdb list failed: {}", accounts_listed.error().message));
        }
        if (accounts_listed->exit_code != 0) {
            // The classifier turns standard error into a display message and an expired flag. The
            // skip record keeps the subscription's name and id beside them.
            AzFailure failure = classify_az_error(accounts_listed->standard_error);
            discovery.skipped.push_back({.name = subscription.name,
                                         .id = subscription.id,
                                         .reason = std::move(failure.message),
                                         .expired = failure.expired});
            continue;
        }
        auto accounts = read_cosmos_accounts(accounts_listed->standard_output);
        // A list that cannot be read skips only this subscription. It is never marked expired,
        // since no sign-in failure was reported.
        if (!accounts) {
            discovery.skipped.push_back({.name = subscription.name,
                                         .id = subscription.id,
                                         .reason = fmt::format("unreadable response: {}", accounts.error()),
                                         .expired = false});
            continue;
        }
        for (CosmosAccount& account : *accounts) {
            // Whatever subscription_id the reader produced is overwritten, so each account carries
            // the id of the subscription it was listed under.
            account.subscription_id = subscription.id;
            discovery.accounts.push_back(std::move(account));
        }
    }
    return discovery;
}

}  // namespace larkspur::services::azure_cli
