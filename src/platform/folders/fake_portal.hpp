// For tests: a private D-Bus session bus (a real dbus-daemon on an abstract socket) with a
// stand-in settings portal on it that answers the colour-scheme question as the test says.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/folders/theme.hpp"

namespace larkspur::platform::folders {

// Starts a helper program of a test (found on PATH, else in the system folders, since a test
// may have narrowed PATH to its own) with its standard input on the null device and its output
// on `output_fd` (the null device when -1), keeping only `keep_fd` open besides them, even when
// the caller made it close-on-exec. The child is sent SIGTERM when the test process dies, so a
// crashed test leaves no server behind. Gives the child's id, or -1.
inline pid_t start_tied_child(const std::vector<std::string>& arguments, int keep_fd = -1, int output_fd = -1) {
    std::string program;
    const char* path = std::getenv("PATH");
    const std::string search = (path != nullptr ? std::string(path) + ":" : std::string()) + "/usr/bin:/bin";
    std::string_view folders = search;
    while (program.empty() && !folders.empty()) {
        const auto end = folders.find(':');
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(0, end)) / arguments.at(0);
        if (::access(candidate.c_str(), X_OK) == 0) program = candidate.string();
        folders = end == std::string_view::npos ? std::string_view{} : folders.substr(end + 1);
    }
    if (program.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    // In the child only calls that are safe after fork() in a threaded process.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int null_device = ::open("/dev/null", O_RDWR);
    const int output = output_fd >= 0 ? output_fd : null_device;
    ::dup2(null_device, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
    // One call for every descriptor above the kept one, not one per possible descriptor.
    if (keep_fd > 3) ::close_range(3, static_cast<unsigned>(keep_fd) - 1, 0);
    ::close_range(static_cast<unsigned>(keep_fd < 3 ? 3 : keep_fd + 1), ~0U, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// A helper of a test that names what it serves (a bus address, a display number) on one line
// it writes to a descriptor it is given on its command line.
struct ReportingChild {
    pid_t pid = -1;    // as start_tied_child gives it
    std::string line;  // empty when the child ended before it wrote one
};

// Starts the child whose arguments `arguments_for` makes from the descriptor to write its line
// to, its output going to `log`, and reads that line.
inline ReportingChild start_reporting_child(const std::function<std::vector<std::string>(int)>& arguments_for,
                                            const std::filesystem::path& log) {
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0) throw std::runtime_error("cannot write " + log.string());
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        ::close(output);
        throw std::runtime_error("no pipe for a helper of the test");
    }
    ReportingChild child{.pid = start_tied_child(arguments_for(pipe_ends[1]), pipe_ends[1], output), .line = {}};
    ::close(pipe_ends[1]);
    ::close(output);
    char c = 0;
    while (child.pid > 0) {
        const ssize_t got = ::read(pipe_ends[0], &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || c == '\n') break;
        child.line += c;
    }
    ::close(pipe_ends[0]);
    return child;
}

class FakePortal {
 public:
    enum class Mode {
        Answer,  // replies with the colour scheme set by answer()
        Refuse,  // replies with the portal's "not found" error
        Absent,  // the bus runs, but no portal is on it
    };

    // Starts the bus and points DBUS_SESSION_BUS_ADDRESS at it; the daemon's messages go to
    // `folder`/bus.log. The bus listens on an abstract socket: a path in `folder` would pass
    // the length a socket path may have once the temporary folder is long. While it runs, the
    // program waits for the portal's answer as long as a slow machine needs.
    FakePortal(const std::filesystem::path& folder, Mode mode) : m_mode(mode) {
        std::filesystem::create_directories(folder);
        try {
            m_address = start_daemon(folder / "bus.log");
        } catch (...) {
            stop();
            throw;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        set_portal_time_limit(std::chrono::minutes(2));
        m_thread = std::thread([this] { serve(); });
        while (!m_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_failed.load()) {
            stop();
            throw std::runtime_error("the fake portal could not join its bus: " + m_failure);
        }
    }

    ~FakePortal() { stop(); }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // What Read("org.freedesktop.appearance", "color-scheme") answers from now on.
    void answer(std::uint32_t scheme) { m_scheme.store(scheme); }

 private:
    static constexpr const char* kInterface =
        "<node><interface name='org.freedesktop.portal.Settings'><method name='Read'>"
        "<arg type='s' name='namespace' direction='in'/><arg type='s' name='key' direction='in'/>"
        "<arg type='v' name='value' direction='out'/></method></interface></node>";

    // A name no other bus of this machine has: this process, a count and a random part.
    static std::string unique_socket_name() {
        static std::atomic<unsigned> count{0};
        std::random_device random;
        return "larkspur-test-bus-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + "-" +
               std::to_string(random());
    }

    // Starts the daemon and gives the address it prints once it listens. A daemon that ends
    // first (its address taken, its configuration refused) is reported with what it said.
    std::string start_daemon(const std::filesystem::path& log) {
        const std::string config = LARKSPUR_SOURCE_DIR "/tests/fixtures/session-bus.conf";
        const std::string socket = unique_socket_name();
        const ReportingChild daemon = start_reporting_child(
            [&](int fd) {
                return std::vector<std::string>{"dbus-daemon", "--config-file=" + config,
                                                "--address=unix:abstract=" + socket, "--nofork",
                                                "--print-address=" + std::to_string(fd)};
            },
            log);
        m_daemon = daemon.pid;
        if (m_daemon <= 0) throw std::runtime_error("cannot start dbus-daemon");
        const std::string& address = daemon.line;
        if (!address.empty()) return address;
        int status = 0;
        ::waitpid(m_daemon, &status, 0);
        m_daemon = 0;
        std::ifstream said(log);
        throw std::runtime_error("dbus-daemon ended before it listened (" + exit_text(status) +
                                 "): " + std::string(std::istreambuf_iterator<char>(said), {}));
    }

    static std::string exit_text(int status) {
        if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self_pointer) {
        auto* self = static_cast<FakePortal*>(self_pointer);
        if (self->m_mode == Mode::Refuse) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        // The portal's Read wraps the value in a second variant.
        GVariant* value = g_variant_new_variant(g_variant_new_uint32(self->m_scheme.load()));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    // Connects (the daemon listens already), takes the portal's name and serves calls on this
    // thread's own main context. No call has a time limit: a daemon that ends closes the
    // connection, which ends the call at once.
    void serve() {
        GMainContext* context = m_context;
        g_main_context_push_thread_default(context);
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GError* error = nullptr;
        GDBusConnection* connection =
            g_dbus_connection_new_for_address_sync(m_address.c_str(), flags, nullptr, nullptr, &error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        bool joined = connection != nullptr;
        if (joined && m_mode != Mode::Absent) {
            static const GDBusInterfaceVTable vtable{&on_call, nullptr, nullptr, {}};
            joined = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                                       node->interfaces[0], &vtable, this, nullptr, &error) != 0;
            GVariant* reply = nullptr;
            if (joined) {
                reply = g_dbus_connection_call_sync(
                    connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                    G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
            }
            joined = joined && reply != nullptr;
            if (reply != nullptr) g_variant_unref(reply);
        }
        if (error != nullptr) {
            m_failure = error->message;
            g_error_free(error);
        }
        m_failed.store(!joined);
        m_ready.store(true);
        if (joined) g_main_loop_run(m_loop);
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context);
    }

    void stop() {
        if (m_thread.joinable()) {
            // Through the loop's own context: a quit before the loop runs would be lost.
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                m_loop, nullptr);
            g_source_attach(quit, m_context);
            g_source_unref(quit);
            m_thread.join();
        }
        if (m_loop != nullptr) {
            g_main_loop_unref(m_loop);
            g_main_context_unref(m_context);
            m_loop = nullptr;
        }
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
            m_daemon = 0;
        }
        set_portal_time_limit(m_old_limit);
    }

    Mode m_mode;
    std::chrono::milliseconds m_old_limit = portal_time_limit();
    std::string m_address;
    pid_t m_daemon = 0;
    std::string m_failure;  // why the portal did not join, as GDBus says
    std::atomic<std::uint32_t> m_scheme{0};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_failed{false};
    GMainContext* m_context = g_main_context_new();
    GMainLoop* m_loop = g_main_loop_new(m_context, FALSE);
    std::thread m_thread;
};

}  // namespace larkspur::platform::folders
