// Start-up, in its order.
#include "main/app_main.hpp"

#include "main/start_up.hpp"
#include "main/window_root.hpp"
#include "platform/process/process.hpp"
#include "platform/webview/webview.hpp"

namespace larkspur {

int app_main() {
    platform::process::restore_child_signal_default();
    extend_search_path();
    set_log_filter_default();
    return platform::webview::launch(make_desktop_config(first_window_title()), launch_root());
}

}  // namespace larkspur
