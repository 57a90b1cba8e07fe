// The Home component: its state (use_home_state), then the screen drawn from it.
#include "screens/home/home.hpp"

#include "screens/home/home_layout.hpp"
#include "screens/home/home_state.hpp"

namespace larkspur::screens::home {

ui::Node render_home(ui::Scope& cx, const HomeProps& props) {
    const HomeState home = use_home_state(cx, props);
    return ui::div().cls("app-shell")(
        top_bar(cx, props, home),
        ui::div().cls("screen-split")(ui::div().cls("main-screen")(main_area(cx, props, home)), document_panel(home)));
}

}  // namespace larkspur::screens::home
