// The floor of the desktop program's start-up and memory: GTK windows with one WebKitGTK web
// view each on an empty page, nothing else. The first window's paint is logged exactly as the
// program logs its own. Runs until it is stopped.
//   bare_window [windows; 1]
#include "platform/webview/first_paint.hpp"
#include "platform/webview/logging.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>

namespace webview = larkspur::platform::webview;

namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) webview::log_first_paint(view);
}

}  // namespace

int main(int argc, char** argv) {
    webview::install_console_logger();
    gtk_init(&argc, &argv);
    const int windows = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < windows; ++i) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "bare window");
        gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
        GtkWidget* view = webkit_web_view_new();
        g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
        gtk_container_add(GTK_CONTAINER(window), view);
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><html><body></body></html>", "about:blank");
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
