// The markup of the Home screen.
#include "screens/home/home_layout.hpp"

#include "platform/text/text.hpp"
#include "screens/home/container_list.hpp"
#include "screens/home/doc_panel.hpp"
#include "screens/home/error_rules.hpp"
#include "screens/home/follow_value.hpp"
#include "screens/home/home_scan.hpp"
#include "screens/home/trace_setup.hpp"
#include "screens/trace_view/trace_view.hpp"

namespace larkspur::screens::home {

using screens::trace_view::RowsOption;
using screens::trace_view::TraceView;

namespace {

// Error texts come from services and their servers: whatever their length, the screen shows
// no more than the start of one.
std::string shown_error(const std::string& error) {
    return platform::text::shown_text(error, platform::text::kShownErrorScalars);
}

ui::Node scan_state(const ScanValues& scan) {
    const bool scanning = scan.scanning.read();
    const std::optional<std::string>& refresh_error = scan.refresh_error.read();
    const std::optional<std::int64_t>& scanned_at = scan.scanned_at.read();
    if (scanning) return ui::span().cls("scan-state")(ui::span().cls("dot pulse")(), "refreshing…");
    if (refresh_error) {
        return ui::span()
            .cls("scan-state stale")
            .title(shown_error(*refresh_error))(ui::span().cls("dot error")(), "refresh failed — showing cached");
    }
    if (scanned_at) return ui::span().cls("scan-state")("sampled " + age_text(*scanned_at));
    return ui::nothing();
}

ui::Node tab_button(const ui::Signal<Tab>& tab, Tab shown, void (*clicked)(const ui::Signal<Tab>&), std::string title,
                    std::string symbol) {
    return ui::button()
        .cls(tab.read() == shown ? "topbar-tab active" : "topbar-tab")
        .title(std::move(title))
        .on_click([tab, clicked] { clicked(tab); })(std::move(symbol));
}

ui::Node failed_panel(ui::Scope& cx, const HomeProps& props, const HomeState& home, const ScanStatus& status) {
    const std::string& error = std::get<ScanStatus::Failed>(status.state).error;
    const bool grant = needs_grant(status);
    const bool granting = home.scan.granting.read();
    return ui::div().cls("panel")(
        ui::div().cls("az-error")("Scan failed: " + shown_error(error)),
        grant ? ui::Node(ui::p().style("font-size:12px; color:var(--text2); margin-top:8px;")(
                    "Cosmos data-plane access is governed by a separate SQL role assignment from ARM RBAC. ",
                    "Grant yourself Built-in Data Reader on this account and retry."))
              : ui::nothing(),
        grant ? ui::Node(ui::button()
                             .cls("btn")
                             .style("margin-top:8px;")
                             .disabled(granting)
                             .on_click([&cx, account = props.account, scan = home.scan] {
                                 grant_clicked(cx, account, scan);
                             })(granting ? "Granting..." : "Grant myself Data Reader"))
              : ui::nothing());
}

ui::Node setup_children(const HomeState& home, const LinkDiscovery& links, const KeyCandidate* key) {
    const std::vector<ContainerSchema>& schemas = home.scan.schemas.read();
    const Selections& chosen = home.selections;
    const std::optional<KeyCandidate> key_copy = key ? std::optional<KeyCandidate>(*key) : std::nullopt;
    ui::Node setup = ui::nothing();
    if (!schemas.empty()) {
        setup = TraceSetup({
            .containers = links.containers,
            .keys = links.keys,
            .order_by = links.order_by,
            .rows = links.rows,
            .key = key_copy,
            .order_field = chosen.order_field.read(),
            .label_field = chosen.label_field.read(),
            .rows_field = chosen.rows_field.read(),
            .on_key = home.callbacks.key_chosen,
            .on_order = home.callbacks.order_chosen,
            .on_label = home.callbacks.label_chosen,
            .on_rows = home.callbacks.rows_chosen,
        });
    }
    ui::Node rules = ErrorRules({
        .field_options = rule_field_options(schemas),
        .schemas = schemas,
        .rules = home.rules.read(),
        .on_change = home.callbacks.rules_changed,
    });
    return ui::fragment({std::move(setup), std::move(rules), ContainerList({.schemas = schemas, .key = key_copy})});
}

ui::Node follow_panel(const HomeState& home, const KeyCandidate* key) {
    if (key == nullptr) return ui::nothing();
    return FollowValue({
        .key_name = key->name,
        .recent = home.follow.recent.read(),
        .suggestions = home.suggest.suggestions.read(),
        .on_follow = home.callbacks.follow,
        .on_input = home.callbacks.input_changed,
        .on_clear = home.callbacks.clear_recent,
        .tracing = home.follow.tracing.read(),
        .searching = home.suggest.searching.read(),
    });
}

ui::Node trace_part(const HomeState& home, const LinkDiscovery& links, const KeyCandidate* key) {
    const bool tracing = home.follow.tracing.read();
    const std::shared_ptr<const TraceResult>& shown =
        home.selections.rows_field.read().empty() ? home.follow.trace_result.read() : home.rows_grouping.read();
    if (tracing) return ui::div().cls("panel")("Following the value across containers...");
    if (shown) {
        std::vector<RowsOption> rows_options;
        for (const auto& candidate : links.rows) {
            rows_options.push_back({.value = candidate.field, .text = candidate.name});
        }
        return TraceView({
            .result = shown,
            .rules = home.rules.read(),
            .rows_field = home.selections.rows_field.read(),
            .rows_options = std::move(rows_options),
            .selected = home.follow.selected_event.read(),
            .on_rows = home.callbacks.rows_chosen,
            .on_select = home.callbacks.block_selected,
            .on_pick = home.callbacks.follow,
        });
    }
    if (key == nullptr) {
        return ui::div().cls("az-hint")("No correlation key chosen yet — pick one in Setup ⚙ first.");
    }
    return ui::nothing();
}

}  // namespace

void go_back_clicked(const HomeProps& props) { props.on_back(); }
void setup_tab_clicked(const ui::Signal<Tab>& tab) { tab.set(Tab::Setup); }
void trace_tab_clicked(const ui::Signal<Tab>& tab) { tab.set(Tab::Trace); }
void toggle_theme_clicked(const ui::Signal<bool>& light_theme) { light_theme.set(!light_theme.peek()); }

ui::Node top_bar(ui::Scope& cx, const HomeProps& props, const HomeState& home) {
    const bool light = props.light_theme.read();
    return ui::div().cls("topbar")(
        ui::button().cls("btn btn-back").on_click([props] { go_back_clicked(props); })("‹ Back"), ui::h1()("larkspur"),
        ui::span().cls("account-tag")(props.account.name + "  (" + props.account.resourceGroup + ")"),
        ui::div().cls("topbar-tabs")(
            ui::div().cls("topbar-group")(tab_button(home.tab, Tab::Setup, &setup_tab_clicked,
                                                     "Setup — what we trace on, and the containers we found", "⚙"),
                                          tab_button(home.tab, Tab::Trace, &trace_tab_clicked,
                                                     "Trace — follow one key value across the containers", "🔎"))),
        ui::div().cls("spacer"), scan_state(home.scan),
        ui::button()
            .cls("btn")
            .disabled(home.scan.scanning.read())
            .on_click([&cx, account = props.account, scan = home.scan] { rescan_clicked(cx, account, scan); })(
                "↻ Rescan"),
        ui::button()
            .cls("btn-theme")
            .title(light ? "Switch to dark mode" : "Switch to light mode")
            .on_click([theme = props.light_theme] { toggle_theme_clicked(theme); })(light ? "🌙" : "☀️"));
}

ui::Node main_area(ui::Scope& cx, const HomeProps& props, const HomeState& home) {
    const ScanStatus& status = home.scan.status.read();
    if (std::holds_alternative<ScanStatus::Sampling>(status.state)) {
        return ui::div().cls("panel")("Sampling containers...");
    }
    if (std::holds_alternative<ScanStatus::Failed>(status.state)) return failed_panel(cx, props, home, status);
    if (!std::holds_alternative<ScanStatus::Ready>(status.state)) return ui::nothing();

    const LinkDiscovery& links = home.analysis.read();
    const KeyCandidate* key = chosen_key(links, home.selections.key_field.read());
    if (home.tab.read() == Tab::Setup) {
        // The trailing nothing() only keeps the diff's positions: both tabs' divs hold two children.
        return ui::div()(setup_children(home, links, key), ui::nothing());
    }
    // The fragment around the follow panel only keeps the diff's positions: both tabs' divs start with a fragment.
    return ui::div()(ui::fragment({follow_panel(home, key)}), trace_part(home, links, key));
}

ui::Node document_panel(const HomeState& home) {
    const std::optional<std::string>& selected = home.follow.selected_event.read();
    const std::shared_ptr<const TraceResult>& result = home.follow.trace_result.read();
    if (home.tab.read() != Tab::Trace || !selected || !result) return ui::nothing();
    const services::trace::TraceEvent* event = find_event(*result, *selected);
    if (event == nullptr) return ui::nothing();
    return DocPanel({.event = *event, .source = event->source, .on_close = home.callbacks.close_document});
}

}  // namespace larkspur::screens::home
