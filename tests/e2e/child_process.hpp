// Helper programs of the end-to-end tests (Xvfb, the bus, the gateway, the WebDriver server),
// each started in a process group of its own so that stopping it stops everything it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::tests::e2e {

// The environment of a child: the test's own, with these variables set (a value) or removed
// (no value).
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

struct ChildSpec {
    std::vector<std::string> arguments{};  // arguments[0] is the program (a path, or a name on PATH)
    EnvironmentChanges environment{};
    std::filesystem::path log_file{};  // standard output and error; /dev/null when empty
    int keep_fd = -1;                  // one more descriptor the child keeps (Xvfb's -displayfd)
};

class ChildProcess {
 public:
    [[nodiscard]] static std::expected<ChildProcess, std::string> start(const ChildSpec& launch);

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Whether the child itself has not ended yet.
    [[nodiscard]] bool running();
    // SIGTERM to the whole group, SIGKILL to whatever is left after `grace`; returns once
    // nothing of the group is left, or says what still is after a further wait.
    std::expected<void, std::string> stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    [[nodiscard]] pid_t pid() const { return m_pid; }
    [[nodiscard]] const std::string& name() const { return m_name; }

 private:
    void reap();

    pid_t m_pid = 0;  // also the id of its process group
    bool m_exited = false;
    std::string m_name;
};

// Makes this process the reaper of its orphaned descendants, so that the programs a helper
// started are reaped here once the helper is gone, and a stopped group leaves no zombies.
void become_subreaper();

// A TCP port on 127.0.0.1 that was free a moment ago.
[[nodiscard]] std::expected<int, std::string> free_loopback_port();

// Polls `done` every `every` until it holds or `limit` has passed; says whether it holds.
template <typename Condition>
bool wait_until(Condition&& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds every = std::chrono::milliseconds(50));

}  // namespace larkspur::tests::e2e

#include <thread>

template <typename Condition>
bool larkspur::tests::e2e::wait_until(Condition&& done, std::chrono::milliseconds limit,
                                      std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(every);
    }
}
