// Reading the CLI's JSON output into the service's records, with the program's record reader.
#pragma once

#include "services/azure_cli/records.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::azure_cli {

[[nodiscard]] std::expected<AzAccount, std::string> read_az_account(std::string_view json);
[[nodiscard]] std::expected<std::vector<Subscription>, std::string> read_subscriptions(std::string_view json);
[[nodiscard]] std::expected<std::vector<CosmosAccount>, std::string> read_cosmos_accounts(std::string_view json);

}  // namespace larkspur::services::azure_cli
