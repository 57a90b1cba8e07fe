// When a window first shows its page: for start-up measurements, reported in the debug log.
#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace larkspur::platform::webview {

// Seconds since the process started, and the monotonic clock's reading then (to compare with
// the clock of whoever started the process).
struct PaintTime {
    double since_start = 0;
    double monotonic = 0;
    bool operator==(const PaintTime&) const = default;
};

// Calls `painted` once the window of `view` has put on screen what the page holds now: the
// page renders two animation frames (the second begins only after the first was painted),
// then the window paints one frame more. Nothing is called when the view goes first.
void when_painted(WebKitWebView* view, std::function<void(PaintTime)> painted);

// Logs, at debug level, when the first window that asks has painted its page; later calls do
// nothing, and so does every call while the host logger leaves out debug lines.
void log_first_paint(WebKitWebView* view);

}  // namespace larkspur::platform::webview
