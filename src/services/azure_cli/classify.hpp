// Reduction of the Azure CLI's error output to one short message fit for display.
#pragma once

#include "services/azure_cli/records.hpp"

#include <string_view>

namespace larkspur::services::azure_cli {

// The message shown when the CLI's sign-in has expired.
inline constexpr std::string_view kExpiredSignInMessage =
    "Azure session expired \xE2\x80\x94 re-run `az login` (conditional access enforces a "
    "sign-in frequency).";

// An expired sign-in (recognised by its markers) gives kExpiredSignInMessage; anything else
// gives the first non-blank line without leading "ERROR:" prefixes, cut to 220 scalar values.
[[nodiscard]] AzFailure classify_az_error(std::string_view standard_error);

}  // namespace larkspur::services::azure_cli
