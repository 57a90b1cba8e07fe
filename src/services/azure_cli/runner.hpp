// Starting the Azure CLI: the bare program name "az", one list element per argument, never a
// shell, so no account name, group or id can change what runs.
#pragma once

#include "platform/process/process.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace larkspur::services::azure_cli {

using platform::process::StartFailure;
using platform::process::StartFailureKind;

// A finished CLI command; both outputs decoded as UTF-8 with invalid sequences replaced.
struct AzOutput {
    std::uint32_t exit_code = 0;  // 0 is success, anything else failure (kTimedOutExitCode,
                                  // kTooMuchOutputExitCode: ended by the runner)
    std::string standard_output;
    std::string standard_error;
    bool operator==(const AzOutput&) const = default;
};

// How long a command run to its end may take, so that a hung CLI never keeps a screen busy for
// ever. `az login` waits for the user and is only started, so it has none.
inline constexpr std::chrono::milliseconds kAzTimeLimit = std::chrono::seconds(120);

// The limit in force: kAzTimeLimit unless set otherwise. Tests set a short one, for every
// command or, with `command` ("cosmosdb list"), for that command only.
[[nodiscard]] std::chrono::milliseconds az_time_limit();
void set_az_time_limit(std::chrono::milliseconds limit, const std::string& command = {});

// The exit code of a command ended for passing its time limit, as timeout(1) gives it.
inline constexpr std::uint32_t kTimedOutExitCode = 124;
// The exit code of a command ended for printing more than the runner keeps (16 MiB a stream),
// as a shell reports a writer whose reader went away (128 + SIGPIPE).
inline constexpr std::uint32_t kTooMuchOutputExitCode = 141;

// Runs az to its end with the null device as standard input, capturing both outputs. A command
// that passes the time limit is ended and reads as failed, with "az <command words> timed out
// after <limit> s" as its standard error ("az account list timed out after 120 s"); so does one
// that prints more than 16 MiB on either stream, with "az account list printed more than 16 MiB".
[[nodiscard]] std::expected<AzOutput, StartFailure> run_az(const std::vector<std::string>& arguments);

// Starts az on the program's own standard streams and does not wait for it.
[[nodiscard]] std::expected<void, StartFailure> start_az(const std::vector<std::string>& arguments);

}  // namespace larkspur::services::azure_cli
