// GLib sources carrying std::function values onto the main loop.
#include "platform/webview/main_loop_executor.hpp"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace larkspur::platform::webview {
namespace {

using Function = std::function<void()>;

gboolean run_once(gpointer data) {
    (*static_cast<Function*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy_function(gpointer data) { delete static_cast<Function*>(data); }

// g_idle_add_full is safe from any thread and, unlike g_main_context_invoke, never runs the
// function right away when called on the loop's own thread: post() always means "later".
void post(Function function) {
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_once, new Function(std::move(function)), &destroy_function);
}

void post_after(std::chrono::milliseconds delay, Function function) {
    const auto milliseconds = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &run_once, new Function(std::move(function)),
                       &destroy_function);
}

}  // namespace

ui::Executor main_loop_executor(ui::BlockingPool& pool) {
    return ui::Executor{
        .post = &post,
        .post_after = &post_after,
        .run_blocking =
            [&pool](Function work, Function done) {
                pool.submit([work = std::move(work), done = std::move(done)]() mutable {
                    // The framework's jobs report their own failures; a stray exception must
                    // still not take the pool thread, or the waiting task, down with it.
                    try {
                        work();
                    } catch (...) {
                    }
                    post(std::move(done));
                });
            },
    };
}

}  // namespace larkspur::platform::webview
