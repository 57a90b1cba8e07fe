// The record rules of AzAccount and Subscription, and the readers of the CLI's three outputs.
#include "services/azure_cli/reading.hpp"

#include "services/local_store/record_rules.hpp"

namespace larkspur::services::azure_cli {

using platform::json::optional;
using platform::json::read_record;
using platform::json::RecordRules;
using platform::json::required;

// Both fields are optional, so an account the CLI prints without them reads as empty strings.
const RecordRules<AzAccount>& record_rules(std::type_identity<AzAccount>) {
    // A function-local static is built once, on first use, with thread-safe initialisation; the
    // returned reference stays valid for the whole program.
    static const RecordRules<AzAccount> rules{"AzAccount",
                                              {
                                                  optional<&AzAccount::name>("name"),
                                                  optional<&AzAccount::id>("id"),
                                              }};
    return rules;
}

const RecordRules<Subscription>& record_rules(std::type_identity<Subscription>) {
    // The id is required, so one subscription without it fails the whole list. A name may be
    // absent, but as the tests show, a null name still fails.
    static const RecordRules<Subscription> rules{"Subscription",
                                                 {
                                                     required<&Subscription::id>("id"),
                                                     optional<&Subscription::name>("name"),
                                                 }};
    return rules;
}

// The whole text must be one JSON value, so a warning line before it makes the read fail.
std::expected<AzAccount, std::string> read_az_account(std::string_view json) { return read_record<AzAccount>(json); }

std::expected<std::vector<Subscription>, std::string> read_subscriptions(std::string_view json) {
    return read_record<std::vector<Subscription>>(json);
}

// CosmosAccount's rules are not defined here; they come from the local_store record_rules header
// included above.
std::expected<std::vector<CosmosAccount>, std::string> read_cosmos_accounts(std::string_view json) {
    return read_record<std::vector<CosmosAccount>>(json);
}

}  // namespace larkspur::services::azure_cli
