// Starting and stopping the world of one end-to-end test.
#include "tests/e2e/harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/process/process.hpp"

namespace larkspur::tests::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = LARKSPUR_PROGRAM;
const fs::path kGateway = LARKSPUR_GATEWAY_PROGRAM;
constexpr auto kStartLimit = 30s;

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::expected<fs::path, std::string> make_root() {
    std::string pattern = (fs::temp_directory_path() / "larkspur-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string("no temporary folder"));
    return fs::path(pattern);
}

// The first line a helper writes to the pipe once it is ready (Xvfb its display number, the
// bus its address); none when the helper ended first, which closes the pipe.
std::optional<std::string> read_ready_line(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

// A name for the bus's abstract socket that no other bus of this machine has. A socket file in
// the test's folder would pass the length a socket path may have when TMPDIR is long.
std::string unique_bus_name(const fs::path& root) {
    return "larkspur-e2e-bus-" + std::to_string(::getpid()) + "-" + root.filename().string();
}

}  // namespace

std::expected<std::unique_ptr<Harness>, std::string> Harness::start(HarnessOptions options) {
    auto root = make_root();
    if (!root) return std::unexpected(root.error());
    std::unique_ptr<Harness> harness(new Harness(*root));
    harness->m_options = options;
    become_subreaper();

    for (const fs::path& folder : {harness->m_home, harness->m_home / "runtime", harness->m_root / "logs"}) {
        fs::create_directories(folder);
    }
    fs::permissions(harness->m_home / "runtime", fs::perms::owner_all);

    if (auto started = harness->start_display(); !started) return std::unexpected(started.error());
    if (auto started = harness->start_gateway(0); !started) return std::unexpected(started.error());
    if (auto started = harness->start_bus(); !started) return std::unexpected(started.error());
    if (auto started = harness->start_driver(); !started) return std::unexpected(started.error());
    return harness;
}

Harness::~Harness() {
    (void)shut_down();
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

std::expected<void, std::string> Harness::start_display() {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
    auto started = ChildProcess::start({
        .arguments = {"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0", "1280x900x24", "-nolisten",
                      "tcp"},
        .log_file = m_root / "logs" / "xvfb.log",
        .keep_fd = pipe_ends[1],
    });
    ::close(pipe_ends[1]);
    if (!started) {
        ::close(pipe_ends[0]);
        return std::unexpected(started.error());
    }
    m_xvfb = std::move(*started);
    auto number = read_ready_line(pipe_ends[0]);
    ::close(pipe_ends[0]);
    if (!number || number->empty()) {
        return std::unexpected("Xvfb named no display: " + read_file(m_root / "logs" / "xvfb.log"));
    }
    m_display = ":" + *number;
    return {};
}

// A bus of our own that can start nothing: without one, GLib would start one on the display
// and leave it behind. It prints its address once it listens.
std::expected<void, std::string> Harness::start_bus() {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
    auto started = ChildProcess::start({
        .arguments = {"dbus-daemon", "--config-file=" + world_value("LARKSPUR_SESSION_BUS_CONFIG"),
                      "--address=unix:abstract=" + unique_bus_name(m_root), "--nofork",
                      "--print-address=" + std::to_string(pipe_ends[1])},
        .log_file = m_root / "logs" / "bus.log",
        .keep_fd = pipe_ends[1],
    });
    ::close(pipe_ends[1]);
    if (!started) {
        ::close(pipe_ends[0]);
        return std::unexpected(started.error());
    }
    m_bus = std::move(*started);
    auto address = read_ready_line(pipe_ends[0]);
    ::close(pipe_ends[0]);
    if (!address || address->empty()) {
        return std::unexpected("the session bus did not start: " + read_file(m_root / "logs" / "bus.log"));
    }
    m_bus_address = *address;
    return {};
}

// The gateway makes the demo world in its folder (the same one again on a restart, which keeps
// the certificates, the token, the grants and the az answers) and serves the demo account, or
// the one in the options' data folder.
std::expected<void, std::string> Harness::start_gateway(int port) {
    m_world = m_root / "world";
    const fs::path world_file = m_world / "world.env";
    fs::remove(world_file);
    std::vector<std::string> arguments = {kGateway.string(),
                                          "--demo-world",
                                          m_world.string(),
                                          "--reader",
                                          m_options.role == ReaderRole::Granted ? "granted" : "missing",
                                          "--port",
                                          std::to_string(port)};
    if (!m_options.data.empty()) arguments.insert(arguments.end(), {"--data", m_options.data.string()});
    auto started =
        ChildProcess::start({.arguments = std::move(arguments), .log_file = m_root / "logs" / "gateway.log"});
    if (!started) return std::unexpected(started.error());
    m_gateway = std::move(*started);
    const auto ready = [&] { return !read_file(world_file).empty() || !m_gateway.running(); };
    if (!wait_until(ready, kStartLimit) || !m_gateway.running()) {
        return std::unexpected("the gateway did not start: " + read_file(m_root / "logs" / "gateway.log"));
    }
    m_world_values.clear();
    std::istringstream lines(read_file(world_file));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) m_world_values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    m_endpoint = world_value("LARKSPUR_DEMO_ENDPOINT");
    const auto port_at = m_endpoint.rfind(':');
    m_gateway_port = port_at == std::string::npos ? 0 : std::atoi(m_endpoint.c_str() + port_at + 1);
    return {};
}

std::string Harness::world_value(const std::string& name) const {
    for (const auto& [key, value] : m_world_values) {
        if (key == name) return value;
    }
    return {};
}

std::expected<void, std::string> Harness::stop_gateway() { return m_gateway.stop(); }

// The same port again: the account is known by its endpoint. A port just closed can be taken
// again at once (the gateway reuses addresses), so one retry covers a slow release.
std::expected<void, std::string> Harness::restart_gateway() {
    std::expected<void, std::string> started;
    for (int attempt = 0; attempt < 20; ++attempt) {
        started = start_gateway(m_gateway_port);
        if (started) return started;
        std::this_thread::sleep_for(250ms);
    }
    return started;
}

void Harness::answer(const std::string& command, const std::string& standard_output, const std::string& standard_error,
                     int exit_code) {
    const fs::path answers = world_value("AZ_STUB_DIR");
    write_file(answers / (command + ".stdout"), standard_output);
    write_file(answers / (command + ".stderr"), standard_error);
    write_file(answers / (command + ".exit"), std::to_string(exit_code) + "\n");
}

void Harness::sign_out() { answer("account-show", "", "ERROR: Please run 'az login' to setup account.\n", 1); }

void Harness::sign_in() {
    const fs::path answers = world_value("AZ_STUB_DIR");
    for (const char* ending : {".stdout", ".stderr", ".exit"}) {
        fs::remove(answers / (std::string("account-show") + ending));
    }
    fs::copy(m_world / "az-signed-in", answers, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<std::string> Harness::az_calls() const {
    std::vector<std::string> calls;
    std::istringstream log(read_file(m_root / "az.log"));
    for (std::string line; std::getline(log, line);) calls.push_back(line);
    return calls;
}

std::string Harness::role_table() const { return read_file(world_value("AZ_STUB_ROLE_TABLE")); }

EnvironmentChanges Harness::program_environment() const {
    const fs::path runtime = m_home / "runtime";
    return {
        {"HOME", m_home.string()},
        {"XDG_CONFIG_HOME", (m_home / ".config").string()},
        {"XDG_DATA_HOME", (m_home / ".local" / "share").string()},
        {"XDG_CACHE_HOME", (m_home / ".cache").string()},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"DISPLAY", m_display},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XAUTHORITY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", m_bus_address},
        // WebKit on a virtual display: software GL, no compositing, no accessibility bus, and
        // no desktop settings.
        {"GSETTINGS_BACKEND", "memory"},
        {"NO_AT_BRIDGE", "1"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"WEBKIT_INSPECTOR_SERVER", std::nullopt},
        {"DISABLE_UPDATE_CHECK", "1"},
        {"LARKSPUR_AUTOMATION", "1"},
        {"LARKSPUR_LOG", std::nullopt},
        {"PATH", world_value("PATH_PREFIX") + ":/usr/bin:/bin"},
        {"AZ_STUB_DIR", world_value("AZ_STUB_DIR")},
        {"AZ_STUB_LOG", (m_root / "az.log").string()},
        {"AZ_STUB_ROLE_TABLE", world_value("AZ_STUB_ROLE_TABLE")},
        {"SSL_CERT_FILE", world_value("SSL_CERT_FILE")},
    };
}

// WebKitWebDriver takes the port it is given; one taken meanwhile by someone else ends it,
// and another port is tried.
std::expected<void, std::string> Harness::start_driver() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto port = free_loopback_port();
        if (!port) return std::unexpected(port.error());
        auto started = ChildProcess::start({
            .arguments = {"WebKitWebDriver", "--port=" + std::to_string(*port)},
            .environment = program_environment(),
            .log_file = m_root / "logs" / "program.log",
        });
        if (!started) return std::unexpected(started.error());
        m_webdriver = std::move(*started);
        m_driver = std::make_unique<WebDriver>(*port);
        if (wait_until([&] { return !m_webdriver.running() || m_driver->reachable(); }, kStartLimit) &&
            m_webdriver.running()) {
            return {};
        }
        (void)m_webdriver.stop();
    }
    return std::unexpected("WebKitWebDriver did not start: " + log_tail());
}

std::expected<void, std::string> Harness::launch() {
    auto started = m_driver->new_session(kProgram.string(), {});
    if (!started) return std::unexpected(started.error() + "\n" + log_tail());
    return {};
}

std::expected<void, std::string> Harness::quit() {
    if (auto deleted = m_driver->delete_session(); !deleted) return deleted;
    // The session's end closes the program's windows, after which the program ends.
    const auto program_gone = [&] {
        auto titles = window_titles();
        return titles && titles->empty();
    };
    if (!wait_until(program_gone, kStartLimit, 100ms)) {
        return std::unexpected(std::string("the program's windows stayed open"));
    }
    return {};
}

std::expected<void, std::string> Harness::shut_down() {
    if (m_shut_down) return {};
    m_shut_down = true;
    std::string problems;
    const auto note = [&](const std::expected<void, std::string>& stopped) {
        if (!stopped) problems += stopped.error() + "\n";
    };
    if (m_driver && m_driver->has_session()) (void)m_driver->delete_session();
    note(m_webdriver.stop());
    note(m_gateway.stop());
    note(m_bus.stop());
    note(m_xvfb.stop());
    if (!problems.empty()) return std::unexpected(problems);
    return {};
}

std::expected<std::vector<std::string>, std::string> Harness::window_titles() const {
    const auto listed = platform::process::run_to_end("xwininfo", {"-display", m_display, "-root", "-tree"});
    if (!listed) return std::unexpected(listed.error().message);
    if (listed->exit_code != 0) return std::unexpected(listed->standard_error);
    std::vector<std::string> titles;
    std::istringstream lines(listed->standard_output);
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find(" \"larkspur");
        if (open == std::string::npos) continue;
        const auto close = line.find("\":", open + 2);
        if (close == std::string::npos) continue;
        titles.push_back(line.substr(open + 2, close - open - 2));
    }
    return titles;
}

std::expected<std::string, std::string> Harness::clipboard_text() const {
    const auto pasted =
        platform::process::run_to_end("xclip", {"-display", m_display, "-selection", "clipboard", "-o"});
    if (!pasted) return std::unexpected(pasted.error().message);
    if (pasted->exit_code != 0) return std::unexpected(pasted->standard_error);
    return pasted->standard_output;
}

std::expected<void, std::string> Harness::screenshot(const fs::path& file) const {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    const auto taken =
        platform::process::run_to_end("import", {"-display", m_display, "-window", "root", file.string()});
    if (!taken) return std::unexpected(taken.error().message);
    if (taken->exit_code != 0) return std::unexpected(taken->standard_error);
    return {};
}

std::string Harness::log_tail(std::size_t bytes) const {
    const std::string log = read_file(m_root / "logs" / "program.log");
    return log.size() > bytes ? "…" + log.substr(log.size() - bytes) : log;
}

}  // namespace larkspur::tests::e2e
