// Reading the CLI's JSON output into the service's records, with the program's record reader.
#pragma once

#include "platform/json/record.hpp"
#include "services/azure_cli/records.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace larkspur::services::azure_cli {

// The fields of the service's own records, for the record reader.
[[nodiscard]] const platform::json::RecordRules<AzAccount>& record_rules(std::type_identity<AzAccount>);
[[nodiscard]] const platform::json::RecordRules<Subscription>& record_rules(std::type_identity<Subscription>);

// Each reads the whole text: JSON whitespace may surround the one value, nothing else may.
[[nodiscard]] std::expected<AzAccount, std::string> read_az_account(std::string_view json);
[[nodiscard]] std::expected<std::vector<Subscription>, std::string> read_subscriptions(std::string_view json);
[[nodiscard]] std::expected<std::vector<CosmosAccount>, std::string> read_cosmos_accounts(std::string_view json);

}  // namespace larkspur::services::azure_cli
