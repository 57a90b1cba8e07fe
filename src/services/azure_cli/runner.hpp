// Starting the Azure CLI: the bare program name "az", one list element per argument, never a
// shell, so no account name, group or id can change what runs.
#pragma once

#include "platform/process/process.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace larkspur::services::azure_cli {

using platform::process::StartFailure;
using platform::process::StartFailureKind;

// A finished CLI command; both outputs decoded as UTF-8 with invalid sequences replaced.
struct AzOutput {
    std::uint32_t exit_code = 0;  // 0 is success, anything else failure
    std::string standard_output;
    std::string standard_error;
    bool operator==(const AzOutput&) const = default;
};

// Runs az to its end with the null device as standard input, capturing both outputs.
[[nodiscard]] std::expected<AzOutput, StartFailure> run_az(const std::vector<std::string>& arguments);

// Starts az on the program's own standard streams and does not wait for it.
[[nodiscard]] std::expected<void, StartFailure> start_az(const std::vector<std::string>& arguments);

}  // namespace larkspur::services::azure_cli
