// The floor of the desktop program's start-up, memory and clicks: GTK windows with one WebKitGTK
// web view each on an empty page, nothing else. The first window's paint is logged exactly as
// the program logs its own. With LARKSPUR_AUTOMATION=1 a WebDriver session may drive the first
// window, as it drives the program's. Runs until it is stopped.
//   bare_window [windows; 1]
#include "platform/webview/automation.hpp"
#include "platform/webview/first_paint.hpp"
#include "platform/webview/logging.hpp"

#include <webkit2/webkit2.h>

#include <cctype>
#include <cstdlib>

namespace webview = larkspur::platform::webview;

namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) webview::log_first_paint(view);
}

// WebDriver starts its browser with options of its own (--automation); only a number counts.
int window_count(int argc, char** argv) {
    return argc > 1 && std::isdigit(static_cast<unsigned char>(argv[1][0])) ? std::atoi(argv[1]) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    webview::install_console_logger();
    gtk_init(&argc, &argv);
    const int windows = window_count(argc, argv);
    const bool automated = webview::automation_requested();
    static WebKitWebView* first_view = nullptr;
    if (automated) webview::allow_automation(webkit_web_context_get_default(), [] { return first_view; });
    for (int i = 0; i < windows; ++i) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "bare window");
        gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
        auto* view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
        if (first_view == nullptr) first_view = view;
        g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        if (automated) webview::close_on_automation_request(view, window);
        webkit_web_view_load_html(view, "<!DOCTYPE html><html><body></body></html>", "about:blank");
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
