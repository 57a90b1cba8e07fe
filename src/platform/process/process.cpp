// posix_spawnp-based process runner: pipes read together through poll(), reaping in the background.
#include "platform/process/process.hpp"

#include "platform/text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace larkspur::platform::process {
namespace {

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

StartFailure start_failure(const std::string& program, int error) {
    if (error == ENOENT) {
        return {.kind = StartFailureKind::NotFound, .message = "program not found: " + program};
    }
    return {.kind = StartFailureKind::Other, .message = "cannot start " + program + ": " + error_text(error)};
}

// argv for the child: the program name, the arguments, a terminating null.
std::vector<char*> argument_vector(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The child starts with no blocked signals and SIGPIPE at its default, whatever threads of this
// program have set for themselves. With `own_group` it leads a process group of its own, so
// that it can be ended together with whatever it starts.
class SpawnAttributes {
 public:
    explicit SpawnAttributes(bool own_group = false) {
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (own_group) {
            posix_spawnattr_setpgroup(&m_attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&m_attributes, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_attributes; }

 private:
    posix_spawnattr_t m_attributes;
};

class FileActions {
 public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
    posix_spawn_file_actions_t m_actions;
};

class Fd {
 public:
    Fd() = default;
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void adopt(int fd) {
        reset();
        m_fd = fd;
    }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

 private:
    int m_fd = -1;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
};

std::expected<void, int> open_pipe(Pipe& pipe) {
    int fds[2];
    // O_CLOEXEC so that children spawned by other threads at the same time never inherit it.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    pipe.read_end.adopt(fds[0]);
    pipe.write_end.adopt(fds[1]);
    return {};
}

using Clock = std::chrono::steady_clock;

// How reading a child's output stopped.
enum class Reading {
    Closed,        // both pipes are closed: the child is ending
    PastDeadline,  // the deadline passed first
    TooMuch,       // a stream passed the output limit; its pipe is closed, its excess dropped
};

// Reads both pipes until both are closed, never blocking on one while the other is full, and
// keeps at most `limit` bytes of each.
class OutputReader {
 public:
    OutputReader(Pipe& out, Pipe& err, std::string& out_bytes, std::string& err_bytes, std::size_t limit)
        : m_pipes{&out, &err},
          m_fds{{out.read_end.get(), POLLIN, 0}, {err.read_end.get(), POLLIN, 0}},
          m_sinks{&out_bytes, &err_bytes},
          m_limit(limit) {}

    Reading read_until(std::optional<Clock::time_point> deadline) {
        char buffer[65536];
        while (m_open_count > 0) {
            int timeout = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) return Reading::PastDeadline;
                timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
            }
            const int ready = ::poll(m_fds, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Reading::Closed;  // nothing more can be read; the wait for the child's end decides
            }
            for (int i = 0; i < 2; ++i) {
                if (m_fds[i].fd < 0 || m_fds[i].revents == 0) continue;
                const ssize_t count = ::read(m_fds[i].fd, buffer, sizeof buffer);
                if (count > 0) {
                    if (static_cast<std::size_t>(count) > m_limit - m_sinks[i]->size()) {
                        // Closed rather than drained: a child still writing gets SIGPIPE at once.
                        stop_reading(i);
                        m_pipes[i]->read_end.reset();
                        return Reading::TooMuch;
                    }
                    m_sinks[i]->append(buffer, static_cast<std::size_t>(count));
                } else if (count == 0 || errno != EINTR) {
                    stop_reading(i);
                }
            }
        }
        return Reading::Closed;
    }

 private:
    void stop_reading(int i) {
        m_fds[i].fd = -1;  // poll() skips negative descriptors
        --m_open_count;
    }

    Pipe* m_pipes[2];
    pollfd m_fds[2];
    std::string* m_sinks[2];
    std::size_t m_limit;
    int m_open_count = 2;
};

std::uint32_t exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    }
    return 255u;
}

// The child's wait status, or the error of waitpid() when its end cannot be learnt (ECHILD when
// SIGCHLD is ignored and the system has reaped it already).
std::expected<int, int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
    return status;
}

enum class Ending { Ended, PastDeadline, TooMuchOutput };

// Reads the child's output and then looks for its end, both until `deadline` at the latest (none:
// for as long as it takes). Ended once its output is closed and, with a deadline, it has ended
// (or its end cannot be seen; wait_for() then says why). The ended child is left unreaped, so
// that its pid keeps naming its process group and no other.
Ending await_end(OutputReader& reader, pid_t pid, std::optional<Clock::time_point> deadline) {
    switch (reader.read_until(deadline)) {
    case Reading::PastDeadline:
        return Ending::PastDeadline;
    case Reading::TooMuch:
        return Ending::TooMuchOutput;
    case Reading::Closed:
        break;
    }
    if (!deadline) return Ending::Ended;  // wait_for() waits as long as it takes
    for (;;) {
        siginfo_t info = {};
        const int looked = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (looked == 0 && info.si_pid == pid) return Ending::Ended;
        if (looked < 0 && errno != EINTR) return Ending::Ended;
        if (Clock::now() >= *deadline) return Ending::PastDeadline;
        // Its output is closed, so its end is near: a short pause between looks is enough.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Ends the child and whatever it started in its process group: SIGTERM, SIGKILL to what is
// still there `grace` later, then the child is reaped.
void end_group(OutputReader& reader, pid_t pid, std::chrono::milliseconds grace) {
    ::kill(-pid, SIGTERM);
    (void)await_end(reader, pid, Clock::now() + grace);
    ::kill(-pid, SIGKILL);
    (void)wait_for(pid);
}

// "120", "0.25": a duration in seconds for an error text.
std::string seconds_text(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

StartFailure timed_out(const std::string& program, std::chrono::milliseconds limit) {
    return {.kind = StartFailureKind::TimedOut, .message = program + " timed out after " + seconds_text(limit) + " s"};
}

StartFailure printed_too_much(const std::string& program, std::size_t limit) {
    return {.kind = StartFailureKind::TooMuchOutput,
            .message = program + " printed more than " + text::size_text(limit)};
}

StartFailure end_unseen(const std::string& program, int error) {
    return {.kind = StartFailureKind::EndUnseen,
            .message = "could not learn how " + program + " ended: " + error_text(error)};
}

}  // namespace

std::expected<Finished, StartFailure> run_to_end(const std::string& program, const std::vector<std::string>& arguments,
                                                 const RunOptions& options) {
    Pipe out;
    Pipe err;
    if (auto opened = open_pipe(out); !opened) {
        return std::unexpected(start_failure(program, opened.error()));
    }
    if (auto opened = open_pipe(err); !opened) {
        return std::unexpected(start_failure(program, opened.error()));
    }

    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);
    // A group of its own, so that a child past a limit is ended with whatever it started.
    SpawnAttributes attributes(true);
    auto argv = argument_vector(program, arguments);

    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    out.write_end.reset();
    err.write_end.reset();
    if (spawned != 0) {
        return std::unexpected(start_failure(program, spawned));
    }

    Finished finished;
    OutputReader reader(out, err, finished.standard_output, finished.standard_error, options.output_limit);
    std::optional<Clock::time_point> deadline;
    if (options.time_limit) deadline = Clock::now() + *options.time_limit;
    const Ending ending = await_end(reader, pid, deadline);
    if (ending != Ending::Ended) {
        end_group(reader, pid, options.grace);
        if (ending == Ending::TooMuchOutput) return std::unexpected(printed_too_much(program, options.output_limit));
        return std::unexpected(timed_out(program, *options.time_limit));
    }
    const std::expected<int, int> status = wait_for(pid);
    if (!status) {
        return std::unexpected(end_unseen(program, status.error()));
    }
    finished.exit_code = exit_code_of(*status);
    return finished;
}

std::expected<void, StartFailure> start_detached(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
    SpawnAttributes attributes;
    auto argv = argument_vector(program, arguments);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
    if (spawned != 0) {
        return std::unexpected(start_failure(program, spawned));
    }
    try {
        std::thread([pid] { (void)wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a waiter the child stays a zombie until this program ends; it still runs.
    }
    return {};
}

void restore_child_signal_default() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
}

}  // namespace larkspur::platform::process
