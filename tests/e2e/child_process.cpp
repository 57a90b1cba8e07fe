// Starting and stopping the helper programs of the end-to-end tests.
#include "tests/e2e/child_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

// The test's own environment, which is read as the base of each child's environment.
extern char** environ;

namespace larkspur::tests::e2e {
namespace {

// Every inherited entry whose name is in `changes` is dropped, set or removed alike, and then only
// the changes that have a value are appended. An entry without "=" is taken whole as its name.
std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!changes.contains(name)) result.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) result.push_back(name + "=" + *value);
    }
    return result;
}

// The pointers point into `texts`, so they stay valid only while `texts` lives unchanged. The
// trailing null ends the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Where the program lies: a path as given, else the first match on the search path the child
// will have.
std::string locate(const std::string& program, const EnvironmentChanges& changes) {
    // A name holding "/" is used as given, without any check.
    if (program.find('/') != std::string::npos) return program;
    std::string search;
    // The child's own PATH is searched when the changes set it. A PATH that the changes remove
    // falls back to the test's PATH.
    if (const auto found = changes.find("PATH"); found != changes.end() && found->second) {
        search = *found->second;
    } else if (const char* path = std::getenv("PATH")) {
        search = path;
    }
    std::string_view rest = search;
    while (!rest.empty()) {
        const auto end = rest.find(':');
        // An empty PATH entry gives the bare name, which is looked up relative to the working
        // directory.
        const auto candidate = std::filesystem::path(rest.substr(0, end)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return {};
}

// Signal 0 only probes the group, which is named by the negative id. EPERM means the group exists
// but cannot be signalled.
bool group_alive(pid_t group) { return ::kill(-group, 0) == 0 || errno == EPERM; }

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(const ChildSpec& launch) {
    if (launch.arguments.empty()) return std::unexpected(std::string("no program to start"));
    const std::string program = locate(launch.arguments[0], launch.environment);
    if (program.empty()) return std::unexpected(launch.arguments[0] + " is not installed");
    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = environment_with(launch.environment);
    // argv and envp are built before fork, so the child does not allocate.
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const std::string log = launch.log_file.empty() ? "/dev/null" : launch.log_file.string();
    // With close-on-exec, other children do not inherit this descriptor; dup2 in the child gives 1
    // and 2 copies without the flag.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0) return std::unexpected("cannot open " + log + ": " + std::strerror(errno));

    // The id is read before fork, so the child can tell whether its parent died before the death
    // signal was set.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(output);
        return std::unexpected(std::string("fork failed: ") + std::strerror(errno));
    }
    if (child == 0) {
        // Only calls that are safe after fork() in a threaded process from here on.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent is already gone, SIGTERM would never arrive, so the child gives up.
        if (::getppid() != parent) ::_exit(127);
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        // The kept descriptor stays open even when the caller made it close-on-exec; every
        // other one above the standard streams goes, in one call for each side of it.
        const int keep = launch.keep_fd;
        if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
        // For example, keep_fd 5 closes 3–4 here and 6 upward below. keep_fd 3 skips this call,
        // and -1 closes from 3 upward.
        if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
        ::close_range(static_cast<unsigned>(keep < 3 ? 3 : keep + 1), ~0U, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output);
    // Also here, so that a stop right after the start finds the group.
    ::setpgid(child, child);
    ChildProcess started;
    started.m_pid = child;
    started.m_name = std::filesystem::path(program).filename().string();
    return started;
}

// Clearing the other's id makes its destructor's stop a no-op.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_exited(other.m_exited), m_name(std::move(other.m_name)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child this object holds is stopped before it takes over the other's.
        stop();
        m_pid = std::exchange(other.m_pid, 0);
        m_exited = other.m_exited;
        m_name = std::move(other.m_name);
    }
    return *this;
}

// Reaps the child and, once it is gone, any of its descendants that ended up with us.
void ChildProcess::reap() {
    if (m_pid <= 0) return;
    for (;;) {
        // A negative id reaps any child of the group, including descendants handed to us as
        // subreaper. The loop ends on 0 (none finished) or -1 (none left).
        const pid_t reaped = ::waitpid(-m_pid, nullptr, WNOHANG);
        if (reaped <= 0) break;
        if (reaped == m_pid) m_exited = true;
    }
}

bool ChildProcess::running() {
    reap();
    return m_pid > 0 && !m_exited;
}

std::expected<void, std::string> ChildProcess::stop(std::chrono::milliseconds grace) {
    // An id of 0 means never started, moved from or already stopped, so stopping again and the
    // destructor do nothing.
    if (m_pid <= 0) return {};
    const pid_t group = m_pid;
    const auto gone = [&] {
        reap();
        return !group_alive(group);
    };
    ::kill(-group, SIGTERM);
    bool stopped = wait_until(gone, grace, std::chrono::milliseconds(10));
    if (!stopped) {
        ::kill(-group, SIGKILL);
        stopped = wait_until(gone, std::chrono::seconds(5), std::chrono::milliseconds(10));
    }
    // The id is cleared even on failure, so a later stop does not try again.
    m_pid = 0;
    if (!stopped) return std::unexpected(m_name + ": processes of its group are still there");
    return {};
}

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::expected<int, std::string> free_loopback_port() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return std::unexpected(std::string("no socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. Once the socket closes, another process may take the port
    // before the caller binds it.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(socket);
    if (!bound) return std::unexpected(std::string("no free port: ") + std::strerror(errno));
    return ntohs(address.sin_port);
}

}  // namespace larkspur::tests::e2e
