// The records of the Azure CLI service: the signed-in account, the outcome of the sign-in
// check, a CLI failure fit for display, subscriptions and the result of account discovery.
#pragma once

#include "services/local_store/records.hpp"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace larkspur::services::azure_cli {

using local_store::CosmosAccount;

// The account the CLI is signed in with; both texts are empty when the CLI leaves them out.
struct AzAccount {
    std::string name;
    std::string id;
    bool operator==(const AzAccount&) const = default;
};

// The sign-in check's outcome, one of four alternatives.
struct AzStatus {
    // The CLI names an account and can issue an access token.
    struct SignedIn {
        AzAccount account;
        bool operator==(const SignedIn&) const = default;
    };
    // The CLI names an account but its token request failed.
    struct TokenFailed {
        std::string account;  // the account's name
        std::string message;
        bool operator==(const TokenFailed&) const = default;
    };
    // No usable account, or the CLI could not be started for a reason other than "not found".
    struct NotSignedIn {
        bool operator==(const NotSignedIn&) const = default;
    };
    // The CLI program was not found.
    struct CliMissing {
        bool operator==(const CliMissing&) const = default;
    };

    std::variant<SignedIn, TokenFailed, NotSignedIn, CliMissing> outcome;
    bool operator==(const AzStatus&) const = default;
};

// A CLI failure made fit for display.
struct AzFailure {
    std::string message;   // at most 220 scalar values
    bool expired = false;  // the CLI's sign-in has expired and must be renewed
    bool operator==(const AzFailure&) const = default;
};

// One subscription as the account-list command prints it.
struct Subscription {
    std::string id;    // required
    std::string name;  // empty when absent
    bool operator==(const Subscription&) const = default;
};

// A subscription whose Cosmos DB accounts could not be listed, and why.
struct SkippedSubscription {
    std::string name;
    std::string id;
    std::string reason;
    bool expired = false;  // the reason is the expired-sign-in message
    bool operator==(const SkippedSubscription&) const = default;
};

// Every account found, grouped by subscription in list order, each with its subscription's id,
// and the subscriptions that were skipped, in list order.
struct AccountDiscovery {
    std::vector<CosmosAccount> accounts{};
    std::vector<SkippedSubscription> skipped{};
    std::size_t subscription_count = 0;  // subscriptions the account list returned
    bool operator==(const AccountDiscovery&) const = default;
};

}  // namespace larkspur::services::azure_cli
