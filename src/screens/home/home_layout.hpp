// What the Home screen renders from its state: the top bar, the main area by scan status and
// tab, and the document panel beside it.
#pragma once

#include "screens/home/home.hpp"
#include "screens/home/home_follow.hpp"
#include "screens/home/home_state.hpp"

namespace larkspur::screens::home {

// Every state value and memo of one Home instance.
struct HomeHooks {
    ui::Signal<Tab> tab;
    ScanValues scan;
    Selections selections;
    FollowValues follow;
    ui::Signal<std::vector<ErrorRule>> rules;
    ui::Memo<LinkDiscovery> analysis;
    SuggestValues suggest;
    ui::Signal<bool> auto_followed;
    ui::Memo<std::optional<TraceResult>> rows_grouping;
};

// The top bar's handlers; the grant button's is grant_clicked.
void go_back_clicked(const HomeProps& props);
void setup_tab_clicked(const ui::Signal<Tab>& tab);
void trace_tab_clicked(const ui::Signal<Tab>& tab);
void toggle_theme_clicked(const ui::Signal<bool>& light_theme);

[[nodiscard]] ui::Node top_bar(ui::Scope& cx, const HomeProps& props, const HomeHooks& home);
[[nodiscard]] ui::Node main_area(ui::Scope& cx, const HomeProps& props, const HomeHooks& home,
                                 const FollowContext& follow);
// The selected document of the trace as run, on the Trace tab; nothing otherwise.
[[nodiscard]] ui::Node document_panel(const HomeHooks& home);

}  // namespace larkspur::screens::home
