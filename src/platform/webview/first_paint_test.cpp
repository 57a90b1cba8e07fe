// The first paint of a real web view on a virtual display: reported once the page was shown,
// with times that agree with the clocks; none for a view that goes before it is painted.
#include "platform/webview/first_paint.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <optional>

#include "platform/webview/test_display.hpp"

namespace larkspur::platform::webview {
namespace {

double monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct ShownView {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    bool loaded = false;

    explicit ShownView(const char* html) {
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<ShownView*>(self)->loaded = true;
                         }),
                         this);
        gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        webkit_web_view_load_html(view, html, "about:blank");
        gtk_widget_show_all(window);
    }
    ~ShownView() {
        if (window != nullptr) gtk_widget_destroy(window);
    }
};

TEST(FirstPaint, IsReportedAfterThePageWasShown) {
    TestDisplay::get();
    ShownView shown("<!DOCTYPE html><html><body><p>painted</p></body></html>");
    ASSERT_TRUE(turn_main_loop_until([&] { return shown.loaded; }));
    const double asked = monotonic_now();
    std::optional<PaintTime> painted;
    when_painted(shown.view, [&](PaintTime time) { painted = time; });
    ASSERT_TRUE(turn_main_loop_until([&] { return painted.has_value(); }));
    EXPECT_GE(painted->monotonic, asked);
    EXPECT_LE(painted->monotonic, monotonic_now());
    // The process started before the page was asked for, to the kernel's tick of 10 ms.
    EXPECT_GT(painted->since_start, 0.0);
    EXPECT_GE(painted->since_start + 0.011, painted->monotonic - asked);
}

TEST(FirstPaint, NothingIsReportedForAViewClosedBeforeItsPaint) {
    TestDisplay::get();
    bool called = false;
    {
        ShownView shown("<!DOCTYPE html><html><body></body></html>");
        ASSERT_TRUE(turn_main_loop_until([&] { return shown.loaded; }));
        when_painted(shown.view, [&](PaintTime) { called = true; });
    }
    turn_main_loop_until([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace larkspur::platform::webview
