// Runs outside programs by name with an argument list, without a shell: either to their end with
// their output captured, or started and left to run.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace larkspur::platform::process {

enum class StartFailureKind {
    NotFound,  // no program of that name on the search path
    Other,     // found but could not be started (rights, resources, ...)
};

struct StartFailure {
    StartFailureKind kind = StartFailureKind::Other;
    std::string message;  // a description fit for an error text
    bool operator==(const StartFailure&) const = default;
};

struct Finished {
    // The exit status; a child ended by a signal reports 128 + the signal number, as shells do.
    std::uint32_t exit_code = 0;
    std::string standard_output;  // raw bytes
    std::string standard_error;   // raw bytes
    bool operator==(const Finished&) const = default;
};

// Runs `program` (looked up on PATH unless it holds a "/") with `arguments` (argv[1...]), the
// inherited environment and directory, standard input from /dev/null, and waits for its end.
[[nodiscard]] std::expected<Finished, StartFailure> run_to_end(const std::string& program,
                                                               const std::vector<std::string>& arguments);

// Starts `program` with the program's own standard streams and does not wait for it; the child
// is reaped in the background when it ends.
[[nodiscard]] std::expected<void, StartFailure> start_detached(const std::string& program,
                                                               const std::vector<std::string>& arguments);

}  // namespace larkspur::platform::process
