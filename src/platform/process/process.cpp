// posix_spawnp-based process runner: pipes read together through poll(), reaping in the background.
#include "platform/process/process.hpp"

#include <cerrno>
#include <csignal>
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
// program have set for themselves.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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

// Reads both pipes until both are closed, never blocking on one while the other is full.
void drain(Pipe& out, Pipe& err, std::string& out_bytes, std::string& err_bytes) {
    pollfd fds[2] = {{out.read_end.get(), POLLIN, 0}, {err.read_end.get(), POLLIN, 0}};
    std::string* sinks[2] = {&out_bytes, &err_bytes};
    char buffer[65536];
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll() skips negative descriptors
                --open_count;
            }
        }
    }
}

std::uint32_t exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    }
    return 255u;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 0;
        }
    }
    return status;
}

}  // namespace

std::expected<Finished, StartFailure> run_to_end(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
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
    SpawnAttributes attributes;
    auto argv = argument_vector(program, arguments);

    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    out.write_end.reset();
    err.write_end.reset();
    if (spawned != 0) {
        return std::unexpected(start_failure(program, spawned));
    }

    Finished finished;
    drain(out, err, finished.standard_output, finished.standard_error);
    finished.exit_code = exit_code_of(wait_for(pid));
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
        std::thread([pid] { wait_for(pid); }).detach();
    } catch (const std::system_error&) {
        // Without a waiter the child stays a zombie until this program ends; it still runs.
    }
    return {};
}

}  // namespace larkspur::platform::process
