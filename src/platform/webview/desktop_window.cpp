// A desktop window: the GTK window and web view, the page with the interpreter, the bridge of
// edits and events, and links sent to the user's browser.
#include "platform/webview/desktop_window.hpp"

#include <string_view>
#include <utility>
#include <variant>

#include "platform/webview/automation.hpp"
#include "platform/webview/desktop.hpp"
#include "platform/webview/first_paint.hpp"
#include "platform/webview/interpreter_text.hpp"
#include "platform/webview/logging.hpp"

namespace larkspur::platform::webview {
namespace {

// The empty page every window starts from. It may load nothing at all: styles come as one
// style element and markup only through the interpreter's DOM calls.
constexpr const char* kPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" "
    "content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">"
    "</head><body></body></html>";
// The page's own address: allow_navigation lets through only its first load and "#" jumps within
// it.
constexpr std::string_view kPageUri = "about:blank";
// Must match the detail "::larkspur" in the signal name connected in the constructor.
constexpr const char* kMessageChannel = "larkspur";

// Carried through the void pointer of the asynchronous call; on_script_finished takes ownership of
// it.
struct ScriptCall {
    DesktopWindow::ScriptDone done;
};

void on_script_finished(GObject* view, GAsyncResult* result, gpointer data) {
    // Owning the call from here frees it on every return path below.
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        // A script that ran but ended on a value without a JSON form (an element, say) is
        // no failure; its result is simply not available.
        const bool ran =
            error != nullptr && g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT);
        const std::string message = error != nullptr ? error->message : "script failed";
        if (error != nullptr) g_error_free(error);
        if (ran) {
            // The caller gets "null", the same answer as a script whose value is null.
            if (call->done) call->done("null");
            return;
        }
        host_logger()->debug("page script failed: {}", message);
        // Other failures reach the callback as an unexpected holding the error's message.
        if (call->done) call->done(std::unexpected(message));
        return;
    }
    if (call->done) {
        // A conversion that gives null is answered as "null".
        gchar* json = jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        call->done(std::move(text));
    }
    // Released only on this path; the failure paths never received a value.
    g_object_unref(value);
}

bool is_web_address(const char* uri) {
    // Lower-cased and interned by GLib: not to be freed.
    const char* scheme = uri != nullptr ? g_uri_peek_scheme(uri) : nullptr;
    if (scheme == nullptr) return false;
    const std::string_view name(scheme);
    return name == "http" || name == "https";
}

}  // namespace

DesktopWindow::DesktopWindow(Desktop& desktop, WebKitWebContext* context, const ui::WindowConfig& config)
    : m_desktop(desktop) {
    m_content = webkit_user_content_manager_new();
    // The signal detail and kMessageChannel name the same channel, on which the page posts its
    // events as strings.
    g_signal_connect(m_content, "script-message-received::larkspur", G_CALLBACK(&on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(m_content, kMessageChannel);
    const std::string interpreter(kInterpreter);
    // Top frame only, once the document is parsed, so the interpreter is set up on kPage before
    // the queued scripts run at load-finished.
    WebKitUserScript* script = webkit_user_script_new(interpreter.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);

    // is-controlled-by-automation is fixed at construction from the same check that open() uses.
    m_view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", m_content,
                                     "is-controlled-by-automation", automation_requested() ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    // Page console messages go to stdout only when the host logger logs at debug level.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                host_logger()->should_log(spdlog::level::debug));
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&on_load_changed), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&on_decide_policy), this);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), config.width, config.height);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "destroy", G_CALLBACK(&on_destroy), this);
    // Only with automation on may a WebDriver session close this window.
    if (automation_requested()) close_on_automation_request(m_view, m_window);
    // Loaded under kPageUri, so the first load passes allow_navigation while m_page_loaded is
    // still false.
    webkit_web_view_load_html(m_view, kPage, kPageUri.data());
    gtk_widget_show_all(m_window);
}

DesktopWindow::~DesktopWindow() {
    // The component tree goes first, before the view its edits are sent to.
    m_ui.reset();
    g_signal_handlers_disconnect_by_data(m_content, this);
    // Handlers are disconnected before the destroy, so on_destroy does not run for an object being
    // destroyed and post closed() for it. When m_window is null, on_destroy has already run.
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
    // The content manager was created in the constructor and is released last.
    g_object_unref(m_content);
}

// The host's callbacks tie the tree to this window: edits go to apply, new windows to open_later.
void DesktopWindow::mount(ui::Node root) { m_ui = ui::mount_window(m_desktop.executor(), host(), std::move(root)); }

std::string DesktopWindow::tree_markup() const {
    // Empty before mount.
    return m_ui ? m_ui->tree_markup(ui::Window::MarkupForm::AttributesOnly) : std::string();
}

std::string DesktopWindow::title() const {
    if (m_window == nullptr) return {};
    const char* title = gtk_window_get_title(GTK_WINDOW(m_window));
    return title != nullptr ? title : "";
}

ui::WindowHost DesktopWindow::host() {
    return ui::WindowHost{
        .apply_edits = [this](const ui::PageBatch& batch) { apply(batch); },
        .open_window = [this](ui::WindowConfig config,
                              ui::Node root) { m_desktop.open_later(std::move(config), std::move(root)); },
        .set_clipboard =
            [this](const std::string& text) {
                // After the GTK window is gone, copying reports false.
                if (m_window == nullptr) return false;
                GtkClipboard* clipboard = gtk_widget_get_clipboard(m_window, GDK_SELECTION_CLIPBOARD);
                // The length is given explicitly, so the whole string is copied, embedded null
                // bytes included.
                gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
                return true;
            },
        .set_title =
            [this](const std::string& title) {
                if (m_window != nullptr) gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
            },
    };
}

// The stream as a script's string literal: JSON has no raw line ends, and U+2028 and U+2029
// may stand in a string literal.
std::string apply_call(std::string_view stream) {
    // Only backslash and single quote are escaped, which makes the stream one quoted literal:
    // a'b\c becomes larkspur.apply('a\'b\\c');.
    std::string call;
    // One eighth extra for escapes plus 32 for the call's own text: a stream of 800 bytes reserves
    // 932.
    call.reserve(stream.size() + stream.size() / 8 + 32);
    call += "larkspur.apply('";
    for (const char c : stream) {
        if (c == '\\' || c == '\'') call += '\\';
        call += c;
    }
    call += "');";
    return call;
}

// Each edit stream goes to the interpreter as the text of one call; scripts are evaluated
// on their own, in their place in the batch, so that the page needs no eval of its own.
void DesktopWindow::apply(const ui::PageBatch& batch) {
    // g_get_real_time gives microseconds of wall-clock time, shown here in milliseconds.
    host_logger()->debug("page batch ready at {:.1f} ms", static_cast<double>(g_get_real_time()) / 1000.0);
    for (const ui::PagePart& part : batch) {
        if (part.kind == ui::PagePart::Kind::Script) {
            // Batch scripts run with no callback; their results are dropped.
            run_script(part.text, {});
            continue;
        }
        std::string call = apply_call(part.text);
        host_logger()->debug("edit stream of {} bytes given to the page at {:.1f} ms", part.text.size(),
                             static_cast<double>(g_get_real_time()) / 1000.0);
        // Each part is its own evaluation, started in batch order.
        run_script(std::move(call), {});
    }
}

void DesktopWindow::evaluate(std::string script, ScriptDone done) { run_script(std::move(script), std::move(done)); }

void DesktopWindow::run_script(std::string script, ScriptDone done) {
    // After the window is destroyed the script is dropped and `done` is never called.
    if (m_view == nullptr) return;
    if (!m_page_loaded) {
        // Scripts that come before the load has finished wait in order, so the first render queued
        // by mount does not run before the interpreter exists.
        m_waiting.push_back({std::move(script), std::move(done)});
        return;
    }
    run_script_now(script, std::move(done));
}

void DesktopWindow::run_script_now(const std::string& script, ScriptDone done) {
    // Evaluated in the page's own world with no source address and no cancellable; ownership of
    // the ScriptCall passes to on_script_finished.
    webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, &on_script_finished, new ScriptCall{std::move(done)});
}

void DesktopWindow::on_destroy(GtkWidget*, gpointer self_pointer) {
    auto* self = static_cast<DesktopWindow*>(self_pointer);
    // Nulled, so later scripts and host calls do nothing; the waiting scripts are dropped without
    // calling their callbacks.
    self->m_window = nullptr;
    self->m_view = nullptr;
    self->m_waiting.clear();
    // Only posts the erase, so this object outlives the signal handler that is running.
    self->m_desktop.closed(*self);
}

void DesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_pointer) {
    auto* self = static_cast<DesktopWindow*>(self_pointer);
    // The queue is flushed once, at the first finished load; m_page_loaded never goes back to
    // false.
    if (event != WEBKIT_LOAD_FINISHED || self->m_page_loaded) return;
    self->m_page_loaded = true;
    std::vector<Waiting> waiting;
    // Swapped out, so m_waiting is empty afterwards; the scripts still run in the order they were
    // queued.
    waiting.swap(self->m_waiting);
    for (Waiting& script : waiting) self->run_script_now(script.script, std::move(script.done));
    log_first_paint(self->m_view);
}

void DesktopWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                      gpointer self_pointer) {
    auto* self = static_cast<DesktopWindow*>(self_pointer);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Messages that are not strings are dropped without a log.
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    const auto event = ui::read_event(text);
    g_free(text);
    if (!event) {
        host_logger()->debug("page sent an unreadable event: {}", event.error());
        return;
    }
    // Events that arrive before mount, when m_ui is empty, are dropped.
    if (self->m_ui) self->m_ui->dispatch(*event);
}

gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer self_pointer) {
    auto* self = static_cast<DesktopWindow*>(self_pointer);
    // Returning FALSE leaves response decisions to WebKit's default; only navigation and
    // new-window requests are decided here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (self->allow_navigation(decision, type)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    // TRUE tells WebKit the decision has been made.
    return TRUE;
}

// The web view only ever shows our own page: its first load and jumps within it. Every other
// navigation, a link with target "_blank" included, goes to the user's browser.
bool DesktopWindow::allow_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // Valid because response decisions returned earlier; the other two types are navigation
    // decisions.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri != nullptr ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // The first load is allowed only while m_page_loaded is false. A later load of about:blank
        // goes to open_in_browser, which ignores it because it is not a web address.
        if (!m_page_loaded && target == kPageUri) return true;
        // "about:blank#top" passes; "about:blankx" does not. A new-window request never passes,
        // even for a jump.
        if (target.starts_with(kPageUri) && target.substr(kPageUri.size()).starts_with('#')) return true;
    }
    open_in_browser(uri);
    return false;
}

// Only web addresses leave the window: a link must not open local files or other programs.
void DesktopWindow::open_in_browser(const char* uri) {
    // Addresses other than http or https, and any navigation after the window is gone, are only
    // logged.
    if (!is_web_address(uri) || m_window == nullptr) {
        host_logger()->debug("navigation to {} ignored", uri != nullptr ? uri : "");
        return;
    }
    // An empty callback, as the tests set with {}, drops the address.
    if (m_desktop.m_open_in_browser) m_desktop.m_open_in_browser(GTK_WINDOW(m_window), uri);
}

}  // namespace larkspur::platform::webview
