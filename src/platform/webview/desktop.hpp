// The desktop program's windows: GTK windows with one WebKitGTK web view each, all on the GLib
// main loop of the main thread. The main loop ends when the last window has closed.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/executor.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/window.hpp"
#include "platform/webview/automation.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebContext WebKitWebContext;

namespace larkspur::platform::webview {

class DesktopWindow;

// Needs GTK initialised (gtk_init_check) and lives on the main thread.
class Desktop {
 public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Opens a window whose component tree has `root` at its root; its first render is queued
    // for the page before this returns.
    DesktopWindow& open(ui::WindowConfig config, ui::Node root);
    // As open(), from the main loop a moment later: safe inside an event handler.
    void open_later(ui::WindowConfig config, ui::Node root);

    // Runs the main loop until the last window has closed; returns at once without windows.
    void run();

    // Where web addresses that leave a window go: the user's browser, unless replaced (tests
    // record them instead). The window is the one the link was followed in.
    using OpenInBrowser = std::function<void(GtkWindow* window, const std::string& uri)>;
    void set_open_in_browser(OpenInBrowser open) { m_open_in_browser = std::move(open); }

    [[nodiscard]] const ui::Executor& executor() const { return m_executor; }
    [[nodiscard]] std::size_t window_count() const { return m_windows.size(); }
    [[nodiscard]] DesktopWindow& window(std::size_t index) { return *m_windows.at(index); }

 private:
    friend class DesktopWindow;

    // Called by a window whose GTK window is gone; it is dropped from the main loop.
    void closed(DesktopWindow& window);
    // One web context per data folder: windows with the same folder share their web process
    // and storage.
    WebKitWebContext* context_for(const std::string& data_folder);
    FirstWebView first_web_view();

    ui::BlockingPool m_pool;  // first: its threads are the last thing to stop
    ui::Executor m_executor;
    std::map<std::string, WebKitWebContext*> m_contexts;
    std::vector<std::unique_ptr<DesktopWindow>> m_windows;
    OpenInBrowser m_open_in_browser;
    bool m_running = false;
    // Cleared when the desktop goes, for functions still queued on the main loop.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace larkspur::platform::webview
