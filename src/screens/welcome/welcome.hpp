// Stand-in for the Welcome screen until the real one lands: its heading only.
#pragma once

#include "platform/ui/ui.hpp"

namespace larkspur::screens::welcome {

namespace ui = larkspur::platform::ui;

inline ui::Node render_welcome(ui::Scope&, const ui::NoProps&) {
    return ui::div().cls("welcome")(ui::div().cls("welcome-card")(ui::h1()("larkspur")));
}

inline constexpr ui::Component<ui::NoProps> Welcome{"larkspur::screens::welcome::Welcome", &render_welcome};

}  // namespace larkspur::screens::welcome
