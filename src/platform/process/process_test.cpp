// Runs real child programs: lookup failures, exit codes, large output on both pipes, argument
// passing, the null standard input, time and output limits and children whose end cannot be seen.
#include "platform/process/process.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "test_support/temp_folder.hpp"

namespace larkspur::platform::process {
namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

bool wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunToEnd, MissingProgramIsNotFound) {
    auto result = run_to_end("larkspur-no-such-program", {"--version"});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, StartFailureKind::NotFound);
    EXPECT_NE(result.error().message.find("larkspur-no-such-program"), std::string::npos);
}

TEST(RunToEnd, ProgramThatCannotBeExecutedIsAnotherFailure) {
    const TempFolder folder("process-noexec");
    auto path = (folder / "script").string();
    std::ofstream(path) << "#!/bin/sh\necho hi\n";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    auto result = run_to_end(path, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, StartFailureKind::Other);
    EXPECT_FALSE(result.error().message.empty());
}

TEST(RunToEnd, ReportsExitCodes) {
    struct Case {
        std::string script;
        std::uint32_t code;
    };
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const auto& c : cases) {
        auto result = run_to_end("sh", {"-c", c.script});
        ASSERT_TRUE(result.has_value()) << c.script;
        EXPECT_EQ(result->exit_code, c.code) << c.script;
    }
}

TEST(RunToEnd, CapturesSeveralMegabytesOnBothStreamsWithoutDeadlock) {
    // Standard error is filled first: a runner that read standard output alone would hang here.
    auto result = run_to_end("sh", {"-c", "yes e | head -c 4000000 >&2; yes o | head -c 6000000; echo tail >&2"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exit_code, 0u);
    ASSERT_EQ(result->standard_output.size(), 6000000u);
    ASSERT_EQ(result->standard_error.size(), 4000005u);
    EXPECT_EQ(result->standard_output.substr(0, 4), "o\no\n");
    EXPECT_EQ(result->standard_error.substr(result->standard_error.size() - 5), "tail\n");
}

TEST(RunToEnd, KeepsBytesAsTheyAre) {
    auto result = run_to_end("printf", {"a\\000b\\377"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->standard_output, std::string("a\0b\xff", 4));
}

TEST(RunToEnd, StandardInputIsTheNullDevice) {
    auto result = run_to_end("sh", {"-c", "cat; readlink /proc/self/fd/0"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->standard_output, "/dev/null\n");
}

TEST(RunToEnd, ArgumentsReachTheChildUnchanged) {
    const std::vector<std::string> arguments = {"a b",   "'single'", "\"double\"",  "",
                                                "$HOME", "*",        "back\\slash", "; ls"};
    std::vector<std::string> printf_arguments = {"%s|\n"};
    printf_arguments.insert(printf_arguments.end(), arguments.begin(), arguments.end());
    auto result = run_to_end("printf", printf_arguments);
    ASSERT_TRUE(result.has_value());
    std::string expected;
    for (const auto& argument : arguments) {
        expected += argument + "|\n";
    }
    EXPECT_EQ(result->standard_output, expected);
}

TEST(RunToEnd, InheritsEnvironmentAndDirectory) {
    ::setenv("LARKSPUR_PROCESS_TEST", "inherited value", 1);
    auto result = run_to_end("sh", {"-c", "printf '%s|%s' \"$LARKSPUR_PROCESS_TEST\" \"$(pwd -P)\""});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->standard_output, "inherited value|" + fs::canonical(fs::current_path()).string());
}

// SIGCHLD set to `handler` for the life of the object, then put back as it was.
class ScopedChildSignal {
 public:
    explicit ScopedChildSignal(void (*handler)(int)) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGCHLD, &action, &m_old);
    }
    ~ScopedChildSignal() { ::sigaction(SIGCHLD, &m_old, nullptr); }
    ScopedChildSignal(const ScopedChildSignal&) = delete;
    ScopedChildSignal& operator=(const ScopedChildSignal&) = delete;

 private:
    struct sigaction m_old = {};
};

void (*child_signal_handler())(int) {
    struct sigaction current = {};
    ::sigaction(SIGCHLD, nullptr, &current);
    return current.sa_handler;
}

TEST(RunToEnd, AChildWhoseEndIsNotSeenIsNeverASuccess) {
    // With SIGCHLD ignored, as a launcher can pass it on, the system reaps children itself and
    // waiting for one fails.
    ScopedChildSignal ignored(SIG_IGN);
    for (const char* script : {"exit 1", "exit 0"}) {
        auto result = run_to_end("sh", {"-c", script});
        ASSERT_FALSE(result.has_value()) << script << " read as exit code " << result->exit_code;
        EXPECT_EQ(result.error().kind, StartFailureKind::EndUnseen) << script;
        EXPECT_EQ(result.error().message, "could not learn how sh ended: No child processes") << script;
    }

    restore_child_signal_default();
    EXPECT_EQ(child_signal_handler(), SIG_DFL);
    auto result = run_to_end("sh", {"-c", "exit 1"});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->exit_code, 1u);
}

// Whether process `pid` has ended (a zombie nobody has reaped yet counts as ended).
bool has_ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto after_name = line.rfind(')');
    return after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0;
}

// "0.2", "0.4", "12.8": a limit in seconds as the runner writes it.
std::string seconds_text(std::chrono::milliseconds limit) {
    std::ostringstream text;
    text << static_cast<double>(limit.count()) / 1000.0;
    return text.str();
}

TEST(RunToEnd, ATimeLimitEndsTheChildAndWhatItStarted) {
    const TempFolder folder("process-limit");
    const auto pid_file = (folder / "sleeper").string();
    // Each script leaves a `sleep 30` of its own running, whose pid it writes down.
    const std::string sleeper = "sleep 30 & echo $! > '" + pid_file + "'; ";
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"waits for it", sleeper + "wait"},
        {"ignores SIGTERM", "trap '' TERM; " + sleeper + "while :; do wait; done"},
        {"closed its output and lives on", "exec >&- 2>&-; " + sleeper + "wait"},
        {"left it holding the output", sleeper + "exit 0"},
    };
    for (const auto& c : cases) {
        // A loaded machine may end the script before it started its sleep: then again with
        // twice the limit, so that what is tested is the end of what it started.
        std::string pid;
        for (std::chrono::milliseconds limit(200); pid.empty() && limit <= std::chrono::minutes(2); limit *= 2) {
            fs::remove(pid_file);
            auto result =
                run_to_end("sh", {"-c", c.script}, {.time_limit = limit, .grace = std::chrono::milliseconds(200)});
            ASSERT_FALSE(result.has_value()) << c.what;
            EXPECT_EQ(result.error().kind, StartFailureKind::TimedOut) << c.what;
            EXPECT_EQ(result.error().message, "sh timed out after " + seconds_text(limit) + " s") << c.what;
            std::ifstream(pid_file) >> pid;
        }
        ASSERT_FALSE(pid.empty()) << c.what;
        EXPECT_TRUE(wait_until([&] { return has_ended(pid); })) << c.what << ": its sleep is still running";
    }
}

TEST(RunToEnd, AChildWithinItsTimeLimitEndsAsUsual) {
    auto result = run_to_end("sh", {"-c", "echo out; echo err >&2; exit 3"}, {.time_limit = std::chrono::seconds(30)});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, (Finished{.exit_code = 3, .standard_output = "out\n", .standard_error = "err\n"}));
}

TEST(RunToEnd, OutputUpToTheLimitIsKeptWhole) {
    const RunOptions options{.output_limit = 64 * 1024};
    const struct {
        const char* what;
        std::string script;
        std::size_t out;
        std::size_t err;
    } cases[] = {
        {"the limit on standard output", "head -c 65536 /dev/zero", 65536, 0},
        {"the limit on standard error", "head -c 65536 /dev/zero >&2", 0, 65536},
        {"the limit on both", "head -c 65536 /dev/zero; head -c 65536 /dev/zero >&2", 65536, 65536},
    };
    for (const auto& c : cases) {
        auto result = run_to_end("sh", {"-c", c.script}, options);
        ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error().message;
        EXPECT_EQ(result->exit_code, 0u) << c.what;
        EXPECT_EQ(result->standard_output.size(), c.out) << c.what;
        EXPECT_EQ(result->standard_error.size(), c.err) << c.what;
    }
}

TEST(RunToEnd, AChildPrintingPastTheLimitIsEndedWithWhatItStarted) {
    const TempFolder folder("process-flood");
    const auto pid_file = (folder / "sleeper").string();
    const RunOptions options{
        .time_limit = std::chrono::minutes(10), .grace = std::chrono::milliseconds(200), .output_limit = 64 * 1024};
    // Each script leaves a `sleep 30` of its own running, whose pid it writes down.
    const std::string sleeper = "sleep 30 & echo $! > '" + pid_file + "'; ";
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"one byte too many", sleeper + "head -c 65537 /dev/zero; wait"},
        {"without end", sleeper + "cat /dev/zero"},
        {"without end on standard error", sleeper + "cat /dev/zero >&2"},
        {"ignoring SIGTERM and SIGPIPE", "trap '' TERM PIPE; " + sleeper + "while :; do cat /dev/zero; done"},
    };
    for (const auto& c : cases) {
        fs::remove(pid_file);
        auto result = run_to_end("sh", {"-c", c.script}, options);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(),
                  (StartFailure{.kind = StartFailureKind::TooMuchOutput, .message = "sh printed more than 64 KiB"}))
            << c.what;
        std::string pid;
        std::ifstream(pid_file) >> pid;
        ASSERT_FALSE(pid.empty()) << c.what;
        EXPECT_TRUE(wait_until([&] { return has_ended(pid); })) << c.what << ": its sleep is still running";
    }
}

TEST(RunToEnd, EachStreamIsCappedAtSixteenMebibytesUnlessToldOtherwise) {
    EXPECT_EQ(RunOptions{}.output_limit, std::size_t{16} << 20);
    auto exact = run_to_end("sh", {"-c", "head -c 16777216 /dev/zero; head -c 16777216 /dev/zero >&2"});
    ASSERT_TRUE(exact.has_value()) << exact.error().message;
    EXPECT_EQ(exact->standard_output.size(), std::size_t{16} << 20);
    EXPECT_EQ(exact->standard_error.size(), std::size_t{16} << 20);

    auto endless = run_to_end("sh", {"-c", "cat /dev/zero"});
    ASSERT_FALSE(endless.has_value());
    EXPECT_EQ(endless.error().kind, StartFailureKind::TooMuchOutput);
    EXPECT_EQ(endless.error().message, "sh printed more than 16 MiB");
}

TEST(StartDetached, MissingProgramIsNotFound) {
    auto result = start_detached("larkspur-no-such-program", {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, StartFailureKind::NotFound);
}

TEST(StartDetached, RunsWithoutWaitingAndLeavesNoZombie) {
    const TempFolder folder("process-detached");
    auto dir = folder.path().string();
    auto gate = dir + "/gate";
    auto pid_file = dir + "/pid";
    // The child waits for the gate file, so start_detached must return while it still runs.
    auto script = "echo $$ > '" + pid_file + ".tmp'; mv '" + pid_file + ".tmp' '" + pid_file + "'; while [ ! -e '" +
                  gate + "' ]; do sleep 0.01; done";
    ASSERT_TRUE(start_detached("sh", {"-c", script}).has_value());
    ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file); }));
    std::string pid;
    std::ifstream(pid_file) >> pid;
    auto proc = "/proc/" + pid;
    EXPECT_TRUE(fs::exists(proc));
    std::ofstream(gate).put('x');
    // Once reaped, the child's /proc entry is gone; a zombie would keep it.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(proc); }));
}

}  // namespace
}  // namespace larkspur::platform::process
