// The desktop host of the UI framework: GTK 3 windows with a WebKitGTK web view each.
#pragma once

#include "platform/ui/node.hpp"
#include "platform/ui/window.hpp"

namespace larkspur::platform::webview {

// Installs the console logger, opens the first window with `config` and `root` and runs the
// main loop on this thread until the last window has closed. Returns the process's exit
// status: 0, or 1 when no display could be opened.
int launch(ui::WindowConfig config, ui::Node root);

}  // namespace larkspur::platform::webview
