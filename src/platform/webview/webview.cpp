// Launching the desktop program.
#include "platform/webview/webview.hpp"

#include <gtk/gtk.h>

#include "platform/webview/desktop.hpp"
#include "platform/webview/logging.hpp"

namespace larkspur::platform::webview {

int launch(ui::WindowConfig config, ui::Node root) {
    // Installed before GTK starts, so a display failure is logged.
    install_console_logger();
    if (!gtk_init_check(nullptr, nullptr)) {
        host_logger()->error("cannot open the display");
        return 1;
    }
    Desktop desktop;
    desktop.open(std::move(config), std::move(root));
    // Blocks on the main loop; 0 is returned only after it ends.
    desktop.run();
    return 0;
}

}  // namespace larkspur::platform::webview
