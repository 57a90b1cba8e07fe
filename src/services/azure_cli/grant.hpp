// The Data Reader grant: Cosmos DB's built-in data-plane reader role for the signed-in user.
#pragma once

#include "services/azure_cli/records.hpp"

#include <expected>
#include <string>

namespace larkspur::services::azure_cli {

// Gives the signed-in user Cosmos DB's built-in Data Reader role on `account`. Stops at the
// first failing command: the role is assigned only once the user's principal id is known.
[[nodiscard]] std::expected<void, std::string> grant_data_reader(const CosmosAccount& account);

}  // namespace larkspur::services::azure_cli
