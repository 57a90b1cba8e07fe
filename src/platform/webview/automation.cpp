// WebDriver sessions: automation allowed on the windows' web context, the session told who we
// are, and its browsing contexts answered with the program's own windows.
#include "platform/webview/automation.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "larkspur_version.hpp"
#include "platform/webview/logging.hpp"

namespace larkspur::platform::webview {
namespace {

// Lives as long as the program: a session may start at any time.
struct AutomationState {
    FirstWebView first_view;
};

// Answers the session with the first open window's view; with none open it warns and returns null.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer state_pointer) {
    const auto* state = static_cast<AutomationState*>(state_pointer);
    WebKitWebView* view = state->first_view ? state->first_view() : nullptr;
    if (view == nullptr) host_logger()->warn("automation asked for a window while none is open");
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer state_pointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "larkspur");
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long micro = 0;
    // sscanf stops at the first part that does not parse, so any missing component of the version
    // stays 0.
    std::sscanf(kVersion, "%lu.%lu.%lu", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session's window requests get the same program-long state as the context.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), state_pointer);
    host_logger()->info("automation session {} started", webkit_automation_session_get_id(session));
}

void on_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

// Only the exact text "1" asks for automation; an unset variable (null) or any other value does
// not.
bool asks_for_automation(const char* value) { return value != nullptr && std::string_view(value) == "1"; }

bool automation_requested() {
    // Static, so the environment is read once, on the first call.
    static const bool requested = asks_for_automation(std::getenv(std::string(kAutomationVariable).c_str()));
    return requested;
}

void allow_automation(WebKitWebContext* context, FirstWebView first_view) {
    static AutomationState* state = nullptr;
    // Later calls change nothing, and the first_view they pass is ignored.
    if (state != nullptr) return;
    state = new AutomationState{std::move(first_view)};
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), state);
}

void close_on_automation_request(WebKitWebView* view, GtkWidget* window) {
    // A close request from the page destroys the GTK window holding the view.
    g_signal_connect(view, "close", G_CALLBACK(&on_close), window);
}

}  // namespace larkspur::platform::webview
