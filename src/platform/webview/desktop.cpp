// The windows of the desktop program and the main loop they share.
#include "platform/webview/desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "platform/webview/automation.hpp"
#include "platform/webview/desktop_window.hpp"
#include "platform/webview/logging.hpp"
#include "platform/webview/main_loop_executor.hpp"

namespace larkspur::platform::webview {
namespace {

// Thread count of the blocking pool that main_loop_executor is built on.
constexpr std::size_t kBlockingThreads = 4;

void show_in_browser(GtkWindow* window, const std::string& uri) {
    GError* error = nullptr;
    // On failure GTK may or may not fill in `error`, so the message falls back to empty and the
    // error is freed only when present.
    if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
        host_logger()->warn("cannot open {} in the browser: {}", uri, error != nullptr ? error->message : "");
        if (error != nullptr) g_error_free(error);
    }
}

}  // namespace

Desktop::Desktop()
    : m_pool(kBlockingThreads), m_executor(main_loop_executor(m_pool)), m_open_in_browser(&show_in_browser) {}

Desktop::~Desktop() {
    *m_alive = false;
    // Windows are destroyed before the contexts they were made with are released.
    m_windows.clear();
    // Only contexts made by context_for are released; the default context is never put in the map.
    for (auto& [folder, context] : m_contexts) g_object_unref(context);
}

DesktopWindow& Desktop::open(ui::WindowConfig config, ui::Node root) {
    WebKitWebContext* context = context_for(config.data_folder);
    // Asked on every open, but allow_automation acts only for the first context asked. The
    // function it gets looks up the first open window each time it is called.
    if (automation_requested()) allow_automation(context, first_web_view());
    auto window = std::make_unique<DesktopWindow>(*this, context, config);
    DesktopWindow& opened = *window;
    m_windows.push_back(std::move(window));
    opened.mount(std::move(root));
    return opened;
}

void Desktop::open_later(ui::WindowConfig config, ui::Node root) {
    // The config and root share one pair, so the posted function can carry them and move them out
    // when it runs.
    auto pending = std::make_shared<std::pair<ui::WindowConfig, ui::Node>>(std::move(config), std::move(root));
    m_executor.post([this, alive = m_alive, pending] {
        // Skipped if the desktop was destroyed before the main loop reached this.
        if (*alive) open(std::move(pending->first), std::move(pending->second));
    });
}

void Desktop::run() {
    // With no windows nothing would call gtk_main_quit, so gtk_main would never return.
    if (m_windows.empty()) return;
    m_running = true;
    gtk_main();
    m_running = false;
}

// The window is dropped from the main loop, not from inside GTK's destroy signal.
void Desktop::closed(DesktopWindow& window) {
    DesktopWindow* gone = &window;
    m_executor.post([this, alive = m_alive, gone] {
        if (!*alive) return;
        std::erase_if(m_windows, [gone](const auto& held) { return held.get() == gone; });
        // The loop quits only when the last window is erased. m_running stops a close handled
        // outside run(), while a test turns the loop itself, from calling gtk_main_quit with no
        // gtk_main running.
        if (m_windows.empty() && m_running) gtk_main_quit();
    });
}

WebKitWebContext* Desktop::context_for(const std::string& data_folder) {
    // An empty folder means WebKit's default context, which all such windows share and the desktop
    // does not own.
    if (data_folder.empty()) return webkit_web_context_get_default();
    if (const auto found = m_contexts.find(data_folder); found != m_contexts.end()) return found->second;
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", data_folder.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // Only the context is kept; this function's own reference to the manager is dropped here.
    g_object_unref(manager);
    m_contexts.emplace(data_folder, context);
    return context;
}

// For a WebDriver session: the first window still open, while this desktop lives.
FirstWebView Desktop::first_web_view() {
    return [this, alive = m_alive]() -> WebKitWebView* {
        if (!*alive) return nullptr;
        // A destroyed window stays in m_windows until its posted erase runs, so is_open skips it.
        for (const auto& window : m_windows) {
            if (window->is_open()) return window->web_view();
        }
        return nullptr;
    };
}

}  // namespace larkspur::platform::webview
