// The argument lists of every Azure CLI command the program runs, in one place.
#pragma once

#include "services/azure_cli/records.hpp"

#include <string>
#include <vector>

namespace larkspur::services::azure_cli::commands {

// The published id of Cosmos DB's built-in Data Reader role.
inline constexpr const char* kDataReaderRoleId = "00000000-0000-0000-0000-000000000001";

[[nodiscard]] std::vector<std::string> login();
[[nodiscard]] std::vector<std::string> account_show();
[[nodiscard]] std::vector<std::string> get_access_token();
[[nodiscard]] std::vector<std::string> account_list();
[[nodiscard]] std::vector<std::string> cosmosdb_list(const std::string& subscription_id);
[[nodiscard]] std::vector<std::string> signed_in_user_show();

// The resource id of the account, the scope of its role assignment.
[[nodiscard]] std::string account_scope(const CosmosAccount& account);
[[nodiscard]] std::vector<std::string> data_reader_assignment(const CosmosAccount& account,
                                                              const std::string& principal_id);

}  // namespace larkspur::services::azure_cli::commands
