// Account discovery across the signed-in user's subscriptions.
#pragma once

#include "services/azure_cli/records.hpp"

#include <expected>
#include <string>

namespace larkspur::services::azure_cli {

// Lists the subscriptions, then the Cosmos DB accounts of each, one command after another.
// A subscription whose accounts cannot be listed or read is skipped; the discovery fails only
// when the subscription list fails or a Cosmos DB list command cannot be started at all.
[[nodiscard]] std::expected<AccountDiscovery, std::string> discover_accounts();

}  // namespace larkspur::services::azure_cli
