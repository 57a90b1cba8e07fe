// Runs outside programs by name with an argument list, without a shell: either to their end with
// their output captured, or started and left to run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::platform::process {

// Why a run gave no exit status: the child was not started, or started but its end not seen.
enum class StartFailureKind {
    NotFound,       // no program of that name on the search path
    Other,          // found but could not be started (rights, resources, ...)
    TimedOut,       // started, ran past its time limit and was ended by the runner
    TooMuchOutput,  // started, printed more than the output limit on one stream and was ended by the runner
    EndUnseen,      // started, but how it ended could not be learnt, so it never counts as a success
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

// Far above what any program this one runs prints (an az answer is a few hundred KB at most), so
// that a child printing without end is stopped long before it costs the program much memory.
inline constexpr std::size_t kOutputLimit = std::size_t{16} << 20;

struct RunOptions {
    // How long the child may run. Past it, the child and whatever it started in its process
    // group get SIGTERM, and SIGKILL when they are still there `grace` later; the run then
    // gives StartFailureKind::TimedOut. None: no limit.
    std::optional<std::chrono::milliseconds> time_limit{};
    std::chrono::milliseconds grace = std::chrono::seconds(2);
    // The most bytes kept of each of standard output and standard error. A child that prints
    // more on either is ended as one past its time limit is, and the run gives
    // StartFailureKind::TooMuchOutput ("<program> printed more than 16 MiB").
    std::size_t output_limit = kOutputLimit;
    bool operator==(const RunOptions&) const = default;
};

// Runs `program` (looked up on PATH unless it holds a "/") with `arguments` (argv[1...]), the
// inherited environment and directory, standard input from /dev/null, and waits for its end.
[[nodiscard]] std::expected<Finished, StartFailure> run_to_end(const std::string& program,
                                                               const std::vector<std::string>& arguments,
                                                               const RunOptions& options = {});

// Starts `program` with the program's own standard streams and does not wait for it; the child
// is reaped in the background when it ends.
[[nodiscard]] std::expected<void, StartFailure> start_detached(const std::string& program,
                                                               const std::vector<std::string>& arguments);

// Puts SIGCHLD back to its default action. Started with it ignored (a launcher can pass that
// on), the program's children would be reaped by the system before the runner could learn how
// they ended. Called at start-up, before any other thread exists.
void restore_child_signal_default();

}  // namespace larkspur::platform::process
