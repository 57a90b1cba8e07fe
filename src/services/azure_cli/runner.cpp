// The Azure CLI runner over the process runner, with the CLI's output decoded as UTF-8.
#include "services/azure_cli/runner.hpp"

#include "platform/text/text.hpp"

namespace larkspur::services::azure_cli {
namespace {

// No directory and no extension: the process runner looks the name up on PATH.
const std::string kProgram = "az";

}  // namespace

std::expected<AzOutput, StartFailure> run_az(const std::vector<std::string>& arguments) {
    auto finished = platform::process::run_to_end(kProgram, arguments);
    if (!finished) return std::unexpected(std::move(finished.error()));
    return AzOutput{
        .exit_code = finished->exit_code,
        .standard_output = platform::text::to_valid_utf8(finished->standard_output),
        .standard_error = platform::text::to_valid_utf8(finished->standard_error),
    };
}

std::expected<void, StartFailure> start_az(const std::vector<std::string>& arguments) {
    return platform::process::start_detached(kProgram, arguments);
}

}  // namespace larkspur::services::azure_cli
