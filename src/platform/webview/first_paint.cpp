// The first paint of a window: the page's animation frames, then the window's frame clock.
#include "platform/webview/first_paint.hpp"

#include <webkit2/webkit2.h>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "platform/webview/logging.hpp"

namespace larkspur::platform::webview {
namespace {

// Resolves in the second animation frame: by then the first one has been painted.
constexpr const char* kTwoFrames =
    "return await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));";

// Converts a clock_gettime reading to seconds as a double: tv_sec 12 and tv_nsec 500000000 give
// 12.5.
double clock_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The kernel counts a process's start in clock ticks of the boot-time clock.
double seconds_since_start() {
    // Reads the whole stat line; field 22 holds the start time in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name (field 2) may hold spaces; the fields after it are plain numbers.
    const auto after_name = text.rfind(')');
    // With no closing parenthesis the line cannot be parsed, and -1 says so.
    if (after_name == std::string::npos) return -1;
    // Skips ") " to land on field 3.
    std::size_t at = after_name + 2;
    // Each step moves past one space, so 19 steps from field 3 reach field 22.
    for (int field = 3; field < 22; ++field) at = text.find(' ', at) + 1;
    const double ticks = std::stod(text.substr(at, text.find(' ', at) - at));
    // Boot-clock now minus start: 1000.0 s now and 99000 ticks at 100 per second give 10 s.
    return clock_seconds(CLOCK_BOOTTIME) - ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Heap state owned by whichever callback is pending; it keeps a reference on the view until that
// callback ends, and the clock and handler are set only once the after-paint handler is connected.
struct Watch {
    WebKitWebView* view;
    std::function<void(PaintTime)> painted;
    GdkFrameClock* clock = nullptr;
    gulong handler = 0;
};

// Runs once: it takes ownership back and disconnects itself before measuring, then drops the clock
// and view references before reporting.
void on_after_paint(GdkFrameClock* clock, gpointer data) {
    std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
    g_signal_handler_disconnect(clock, watch->handler);
    const PaintTime time{.since_start = seconds_since_start(), .monotonic = clock_seconds(CLOCK_MONOTONIC)};
    g_object_unref(clock);
    g_object_unref(watch->view);
    watch->painted(time);
}

// Takes ownership from the script call; on a script error or an unrealised widget it logs,
// releases the view and never calls `painted`.
void on_page_painted(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view));
    if (value == nullptr || clock == nullptr) {
        host_logger()->debug("paint not measured: {}", error != nullptr ? error->message : "no frame clock");
        if (error != nullptr) g_error_free(error);
        g_object_unref(watch->view);
        return;
    }
    // This reference is held for the after-paint handler and released in on_after_paint.
    watch->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    // Ownership passes to the signal handler.
    Watch* waiting = watch.release();
    waiting->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(&on_after_paint), waiting);
    // Asks for a frame so that after-paint fires.
    gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace

void when_painted(WebKitWebView* view, std::function<void(PaintTime)> painted) {
    // The view reference lives until one of the two callbacks gives it up.
    auto* watch = new Watch{.view = WEBKIT_WEB_VIEW(g_object_ref(view)), .painted = std::move(painted)};
    // The script runs as a function body with no arguments; -1 means it is NUL-terminated.
    webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                                                   &on_page_painted, watch);
}

void log_first_paint(WebKitWebView* view) {
    static bool asked = false;
    // `asked` is set only after the level check, so a call made while debug lines are off does not
    // use up the one measurement.
    if (asked || !host_logger()->should_log(spdlog::level::debug)) return;
    asked = true;
    when_painted(view, [](PaintTime time) {
        host_logger()->debug("first window painted {:.3f} s after start (monotonic clock {:.6f} s)", time.since_start,
                             time.monotonic);
    });
}

}  // namespace larkspur::platform::webview
