// For tests: a private D-Bus session bus (a real dbus-daemon in a temporary folder) with a
// stand-in settings portal on it that answers the colour-scheme question as the test says.
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace larkspur::platform::folders {

// Starts a helper program of a test (found on PATH, else in the system folders, since a test
// may have narrowed PATH to its own) with its standard streams on the null device, keeping only
// `keep_fd` open besides them. The child is sent SIGTERM when the test process dies, so a
// crashed test leaves no server behind. Gives the child's id, or -1.
inline pid_t start_tied_child(const std::vector<std::string>& arguments, int keep_fd = -1) {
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
    for (int stream = 0; stream < 3; ++stream) ::dup2(null_device, stream);
    const int highest = static_cast<int>(::sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < highest; ++fd) {
        if (fd != keep_fd) ::close(fd);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

class FakePortal {
 public:
    enum class Mode {
        Answer,  // replies with the colour scheme set by answer()
        Refuse,  // replies with the portal's "not found" error
        Absent,  // the bus runs, but no portal is on it
    };

    // Starts the bus in `folder` and points DBUS_SESSION_BUS_ADDRESS at it.
    FakePortal(const std::filesystem::path& folder, Mode mode) : m_mode(mode) {
        std::filesystem::create_directories(folder);
        const std::filesystem::path socket = folder / "bus";
        m_address = "unix:path=" + socket.string();
        const std::string config = LARKSPUR_SOURCE_DIR "/tests/fixtures/session-bus.conf";
        m_daemon = start_tied_child({"dbus-daemon", "--config-file=" + config, "--address=" + m_address, "--nofork"});
        if (m_daemon <= 0) throw std::runtime_error("cannot start dbus-daemon");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        m_thread = std::thread([this] { serve(); });
        while (!m_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_failed.load()) {
            stop();
            throw std::runtime_error("the fake portal could not join its bus");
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

    // Connects (the daemon needs a moment to listen), takes the portal's name and serves calls
    // on this thread's own main context.
    void serve() {
        GMainContext* context = m_context;
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = nullptr;
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connection == nullptr && std::chrono::steady_clock::now() < deadline) {
            connection = g_dbus_connection_new_for_address_sync(m_address.c_str(), flags, nullptr, nullptr, nullptr);
            if (connection == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        bool joined = connection != nullptr;
        if (joined && m_mode != Mode::Absent) {
            static const GDBusInterfaceVTable vtable{&on_call, nullptr, nullptr, {}};
            joined = g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                                       node->interfaces[0], &vtable, this, nullptr, nullptr) != 0;
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            joined = joined && reply != nullptr;
            if (reply != nullptr) g_variant_unref(reply);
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
            g_main_loop_unref(m_loop);
            g_main_context_unref(m_context);
        }
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
            m_daemon = 0;
        }
    }

    Mode m_mode;
    std::string m_address;
    pid_t m_daemon = 0;
    std::atomic<std::uint32_t> m_scheme{0};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_failed{false};
    GMainContext* m_context = g_main_context_new();
    GMainLoop* m_loop = g_main_loop_new(m_context, FALSE);
    std::thread m_thread;
};

}  // namespace larkspur::platform::folders
