// The Azure CLI runner over the process runner, with the CLI's output decoded as UTF-8.
#include "services/azure_cli/runner.hpp"

#include "platform/text/text.hpp"

#include <mutex>

#include <fmt/format.h>

namespace larkspur::services::azure_cli {
namespace {

// No directory and no extension: the process runner looks the name up on PATH.
const std::string kProgram = "az";

std::mutex g_time_limit_mutex;
std::chrono::milliseconds g_time_limit = kAzTimeLimit;  // guarded by g_time_limit_mutex
std::string g_time_limited_command;                     // "az cosmosdb list"; empty: every command

// "az account list": the program and the command words before the first option, as the
// program's other az texts name a command.
std::string command_name(const std::vector<std::string>& arguments) {
    std::string name = kProgram;
    for (const std::string& argument : arguments) {
        if (argument.starts_with('-')) break;
        name += ' ' + argument;
    }
    return name;
}

std::chrono::milliseconds time_limit_of(const std::string& command) {
    const std::scoped_lock lock(g_time_limit_mutex);
    return g_time_limited_command.empty() || g_time_limited_command == command ? g_time_limit : kAzTimeLimit;
}

}  // namespace

std::chrono::milliseconds az_time_limit() {
    const std::scoped_lock lock(g_time_limit_mutex);
    return g_time_limit;
}

void set_az_time_limit(std::chrono::milliseconds limit, const std::string& command) {
    const std::scoped_lock lock(g_time_limit_mutex);
    g_time_limit = limit;
    g_time_limited_command = command.empty() ? "" : kProgram + " " + command;
}

std::expected<AzOutput, StartFailure> run_az(const std::vector<std::string>& arguments) {
    const std::chrono::milliseconds limit = time_limit_of(command_name(arguments));
    auto finished = platform::process::run_to_end(kProgram, arguments, {.time_limit = limit});
    if (!finished && finished.error().kind == StartFailureKind::TimedOut) {
        return AzOutput{
            .exit_code = kTimedOutExitCode,
            .standard_output = "",
            .standard_error = fmt::format("{} timed out after {:g} s", command_name(arguments),
                                          static_cast<double>(limit.count()) / 1000.0),
        };
    }
    if (!finished && finished.error().kind == StartFailureKind::TooMuchOutput) {
        return AzOutput{
            .exit_code = kTooMuchOutputExitCode,
            .standard_output = "",
            .standard_error = fmt::format("{} printed more than {} MiB", command_name(arguments),
                                          platform::process::kOutputLimit >> 20),
        };
    }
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
