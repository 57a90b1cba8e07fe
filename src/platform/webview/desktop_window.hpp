// One desktop window: a GTK window holding one web view that shows one mounted component tree.
// Edit streams go to the page interpreter; events come back as script messages.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/edit.hpp"
#include "platform/ui/window.hpp"

namespace larkspur::platform::webview {

class Desktop;

// The script that hands one edit stream to the page interpreter.
[[nodiscard]] std::string apply_call(std::string_view stream);

class DesktopWindow {
 public:
    DesktopWindow(Desktop& desktop, WebKitWebContext* context, const ui::WindowConfig& config);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Mounts the tree; its first batch waits for the page to be loaded.
    void mount(ui::Node root);

    // Evaluates `script` in the page once it is loaded and hands `done` its result as JSON
    // text, or the script's error. For tests and diagnostics; the framework's own scripts are
    // fire-and-forget.
    using ScriptDone = std::function<void(std::expected<std::string, std::string>)>;
    void evaluate(std::string script, ScriptDone done);

    [[nodiscard]] bool page_loaded() const { return m_page_loaded; }
    // The page the window's tree describes, built fresh, without form properties (see
    // ui::Window::tree_markup); empty before the tree is mounted. For tests.
    [[nodiscard]] std::string tree_markup() const;
    [[nodiscard]] bool is_open() const { return m_window != nullptr; }
    [[nodiscard]] std::string title() const;
    [[nodiscard]] GtkWindow* gtk_window() const { return GTK_WINDOW(m_window); }
    [[nodiscard]] WebKitWebView* web_view() const { return m_view; }

 private:
    static void on_destroy(GtkWidget* widget, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);

    ui::WindowHost host();
    void apply(const ui::PageBatch& batch);
    // Runs the script now when the page is loaded, else when it is.
    void run_script(std::string script, ScriptDone done);
    void run_script_now(const std::string& script, ScriptDone done);
    bool allow_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void open_in_browser(const char* uri);

    struct Waiting {
        std::string script;
        ScriptDone done;
    };

    Desktop& m_desktop;
    GtkWidget* m_window = nullptr;  // null once GTK has destroyed it
    WebKitWebView* m_view = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    bool m_page_loaded = false;
    std::vector<Waiting> m_waiting;
    std::unique_ptr<ui::Window> m_ui;
};

}  // namespace larkspur::platform::webview
