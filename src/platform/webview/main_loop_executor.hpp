// The UI executor of the desktop program: the GLib main loop of the main thread, with blocking
// jobs on a pool whose completions are posted back to the loop.
#pragma once

#include "platform/ui/executor.hpp"

namespace larkspur::platform::webview {

// post() may be called from any thread; the functions run on the thread that runs the default
// main context (gtk_main). The pool must outlive every job handed to the executor.
[[nodiscard]] ui::Executor main_loop_executor(ui::BlockingPool& pool);

}  // namespace larkspur::platform::webview
