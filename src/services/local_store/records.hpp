// The records of history.json: accounts, recently followed values, error rules and the store.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace larkspur::services::local_store {

// One Cosmos DB account; accounts are told apart by `documentEndpoint`, byte for byte.
struct CosmosAccount {
    std::string name;
    std::string resourceGroup;
    std::string documentEndpoint;
    std::string subscription_id;  // empty when absent
    bool operator==(const CosmosAccount&) const = default;
};

// One recently followed value and the display name of the key it was followed on.
struct Entry {
    std::string value;
    std::string key;
    bool operator==(const Entry&) const = default;
};

// A field path and a value that mark a document as failed.
struct ErrorRule {
    std::string field;    // dotted path, lower-cased
    std::string display;  // the path as the user saw it; may be empty
    std::string value;
    bool operator==(const ErrorRule&) const = default;
};

// The whole content of history.json; maps are keyed by documentEndpoint, in byte order.
struct Store {
    std::map<std::string, std::vector<Entry>> accounts;
    std::vector<CosmosAccount> recent_accounts;
    std::map<std::string, std::vector<ErrorRule>> error_rules;
    bool operator==(const Store&) const = default;
};

}  // namespace larkspur::services::local_store
