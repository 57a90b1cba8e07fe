// Signing in through the Azure CLI and checking the sign-in.
#pragma once

#include "services/azure_cli/records.hpp"

#include <expected>
#include <string>

namespace larkspur::services::azure_cli {

// Starts the interactive "az login" on the program's own console and returns at once; its
// outcome is learnt only by checking the sign-in again.
[[nodiscard]] std::expected<void, std::string> az_login();

// Asks the CLI for its signed-in account, then for an access token. Blocks for both commands.
[[nodiscard]] AzStatus az_status();

}  // namespace larkspur::services::azure_cli
