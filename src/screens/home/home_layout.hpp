// What the Home screen renders from its state: the top bar, the main area by scan status and
// tab, and the document panel beside it.
#pragma once

#include "screens/home/home.hpp"
#include "screens/home/home_follow.hpp"
#include "screens/home/home_state.hpp"

namespace larkspur::screens::home {

// The top bar's handlers; the grant button's is grant_clicked.
void go_back_clicked(const HomeProps& props);
void setup_tab_clicked(const ui::Signal<Tab>& tab);
void trace_tab_clicked(const ui::Signal<Tab>& tab);
void toggle_theme_clicked(const ui::Signal<bool>& light_theme);

[[nodiscard]] ui::Node top_bar(ui::Scope& cx, const HomeProps& props, const HomeState& home);
[[nodiscard]] ui::Node main_area(ui::Scope& cx, const HomeProps& props, const HomeState& home);
// The selected document of the trace as run, on the Trace tab; nothing otherwise.
[[nodiscard]] ui::Node document_panel(const HomeState& home);

}  // namespace larkspur::screens::home
