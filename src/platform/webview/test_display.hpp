// For tests of real windows: a virtual X display (Xvfb) and a private session bus for the
// whole test process, GTK initialised on them, and a wait that turns the main loop meanwhile.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/folders/fake_portal.hpp"
#include "platform/webview/desktop_window.hpp"

namespace larkspur::platform::webview {

class TestDisplay {
 public:
    // Starts Xvfb and the bus once per process; later calls return the same display.
    static TestDisplay& get() {
        static TestDisplay display;
        return display;
    }

    ~TestDisplay() { stop(); }

    const std::filesystem::path& folder() const { return m_folder; }

 private:
    // A start that fails on the way stops what it started and removes its folder.
    TestDisplay() {
        std::string pattern = (std::filesystem::temp_directory_path() / "larkspur-display-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        try {
            start_server();
            // WebKit on a virtual display: software GL, no compositing, no accessibility bus;
            // and a bus of our own, or GLib would start one on the display and leave it behind.
            ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
            ::setenv("NO_AT_BRIDGE", "1", 1);
            ::setenv("GSETTINGS_BACKEND", "memory", 1);
            m_bus = std::make_unique<folders::FakePortal>(m_folder / "bus", folders::FakePortal::Mode::Absent);
            if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("GTK cannot open the virtual display");
        } catch (...) {
            stop();
            throw;
        }
    }

    void stop() {
        m_bus.reset();
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
            m_server = 0;
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Xvfb picks a free display number and writes it to the pipe once it accepts clients; an
    // Xvfb that ends first closes the pipe, and what it said is reported at once.
    void start_server() {
        const std::filesystem::path log = m_folder / "xvfb.log";
        const folders::ReportingChild server = folders::start_reporting_child(
            [](int fd) {
                return std::vector<std::string>{"Xvfb", "-displayfd",  std::to_string(fd), "-screen",
                                                "0",    "1280x900x24", "-nolisten",        "tcp"};
            },
            log);
        m_server = server.pid;
        if (m_server <= 0) throw std::runtime_error("cannot start Xvfb");
        const std::string& number = server.line;
        if (number.empty()) {
            std::ifstream said(log);
            throw std::runtime_error("Xvfb named no display: " + std::string(std::istreambuf_iterator<char>(said), {}));
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    std::filesystem::path m_folder;
    pid_t m_server = 0;
    std::unique_ptr<folders::FakePortal> m_bus;
};

// Turns the main loop until `done` holds or the time is up; says whether it holds. The limit
// only ends a wait for what never comes: on a loaded machine a page may take long to load.
inline bool turn_main_loop_until(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        if (!g_main_context_pending(nullptr)) g_usleep(1000);
    }
    return true;
}

// The script's result in the window's page as JSON text, once the page has answered; an
// error or a page that never answers gives a text saying so.
inline std::string page_answer(DesktopWindow& window, const std::string& script) {
    std::optional<std::expected<std::string, std::string>> result;
    window.evaluate(script, [&](std::expected<std::string, std::string> answer) { result = std::move(answer); });
    if (!turn_main_loop_until([&] { return result.has_value(); })) return "<no answer>";
    return *result ? **result : "<error: " + result->error() + ">";
}

// Waits until the script's result in the window's page reads `expected`: events and edits
// travel through the web process.
inline bool page_eventually(DesktopWindow& window, const std::string& script, const std::string& expected) {
    return turn_main_loop_until([&] { return page_answer(window, script) == expected; });
}

// A small window whose web data lives in the display's folder.
inline ui::WindowConfig test_window_config(const std::string& title) {
    return ui::WindowConfig{
        .title = title,
        .width = 640,
        .height = 480,
        .data_folder = (TestDisplay::get().folder() / "web-data").string(),
    };
}

}  // namespace larkspur::platform::webview
