// Remote control of the program's windows through WebKit's WebDriver, for the end-to-end tests.
// Off unless the program's environment holds LARKSPUR_AUTOMATION=1.
#pragma once

#include <functional>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace larkspur::platform::webview {

inline constexpr std::string_view kAutomationVariable = "LARKSPUR_AUTOMATION";

// Whether a value of the variable asks for automation: exactly "1".
[[nodiscard]] bool asks_for_automation(const char* value);
// Whether this run may be driven by WebDriver; the variable is read once.
[[nodiscard]] bool automation_requested();

// The web view a WebDriver session is handed as its first browsing context (the first open
// window's), or null when there is none.
using FirstWebView = std::function<WebKitWebView*()>;

// Lets a WebDriver session drive the web views of `context`. Only the first context asked for
// gets it (WebKit allows automation in one context per process).
void allow_automation(WebKitWebContext* context, FirstWebView first_view);

// Closes `window` when the session closes the browsing context `view` shows.
void close_on_automation_request(WebKitWebView* view, GtkWidget* window);

}  // namespace larkspur::platform::webview
