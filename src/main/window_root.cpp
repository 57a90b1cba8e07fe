// WindowRoot: its state, the update-check hook, the style and theme effects, the banner and
// the screen it shows.
#include "main/window_root.hpp"

#include "assets/style.hpp"
#include "larkspur_version.hpp"
#include "main/page_scripts.hpp"
#include "main/start_up.hpp"
#include "main/update_task.hpp"
#include "platform/folders/theme.hpp"
#include "screens/home/home.hpp"
#include "screens/welcome/welcome.hpp"

namespace larkspur {
namespace {

namespace ui = platform::ui;
using services::local_store::CosmosAccount;
using update_check::UpdateInfo;

ui::Node update_banner(const UpdateInfo& info, ui::Signal<bool> banner_dismissed) {
    return ui::div().cls("update-banner")(
        ui::span().cls("update-banner-text")("larkspur ", ui::strong()(info.version),
                                             std::string(" is available (you have ") + kVersion + ")."),
        ui::a().cls("update-banner-link").attr("href", info.link).attr("target", "_blank")("Download"),
        ui::button().cls("update-banner-dismiss").on_click([banner_dismissed] { banner_dismissed.set(true); })("×"));
}

}  // namespace

ui::Node render_window_root(ui::Scope& cx, const WindowRootProps& props) {
    auto open_account = cx.use_signal(props.account);
    auto light_theme = cx.use_signal_with([] { return platform::folders::detect_light_theme(); });
    auto update_info = cx.use_signal(std::optional<UpdateInfo>{});
    auto banner_dismissed = cx.use_signal(false);
    cx.use_hook([&cx, update_info] { cx.spawn(check_for_update(update_info, update_fetch())); });
    cx.use_effect([&cx] { cx.window().evaluate_script(style_script(assets::kStyleSheet)); });
    cx.use_effect([&cx, light_theme] { cx.window().evaluate_script(theme_script(light_theme.read())); });
    // Welcome opens account windows through this, so that the screens never call up into main.
    cx.use_context_provider([] { return screens::welcome::AccountWindowOpener{.open = &open_account_window}; });
    // One back callback for the window's lifetime: a new one at each render (the banner coming
    // or going) would make Home, and everything it shows, render again.
    const ui::Callback<>& go_back =
        cx.use_hook([open_account] { return ui::Callback<>([open_account] { open_account.set(std::nullopt); }); });

    const std::optional<UpdateInfo> info = update_info.read();
    const bool dismissed = banner_dismissed.read();
    ui::Node banner = info && !dismissed ? update_banner(*info, banner_dismissed) : ui::nothing();

    const std::optional<CosmosAccount> account = open_account.read();
    ui::Node screen = account ? screens::home::Home({
                                    .account = *account,
                                    .light_theme = light_theme,
                                    .on_back = go_back,
                                })
                              : screens::welcome::Welcome();
    return ui::fragment({std::move(banner), std::move(screen)});
}

ui::Node launch_root() { return WindowRoot(WindowRootProps{}); }

ui::Node window_root_dom(WindowRootProps props) { return WindowRoot(std::move(props)); }

void open_account_window(ui::Window& from, const CosmosAccount& account) {
    from.open_window(make_desktop_config(account_window_title(account.name)),
                     window_root_dom(WindowRootProps{.account = account}));
}

}  // namespace larkspur
