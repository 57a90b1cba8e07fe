// The Home component: its state values, memos and effects in their fixed order, then the
// screen drawn from them.
#include "screens/home/home.hpp"

#include "screens/home/home_follow.hpp"
#include "screens/home/home_layout.hpp"
#include "screens/home/home_scan.hpp"
#include "screens/home/home_suggest.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/store.hpp"

namespace larkspur::screens::home {

namespace local_store = services::local_store;

ui::Node render_home(ui::Scope& cx, const HomeProps& props) {
    const std::string endpoint = props.account.documentEndpoint;

    auto tab = cx.use_signal(Tab::Trace);
    const ScanValues scan{
        .status = cx.use_signal(ScanStatus{}),
        .schemas = cx.use_signal(std::vector<ContainerSchema>{}),
        .granting = cx.use_signal(false),
        .scanning = cx.use_signal(false),
        .refresh_error = cx.use_signal(std::optional<std::string>{}),
        .scanned_at = cx.use_signal(std::optional<std::int64_t>{}),
    };
    const Selections selections{
        .key_field = cx.use_signal(std::string()),
        .order_field = cx.use_signal(std::string()),
        .label_field = cx.use_signal(std::string()),
        .rows_field = cx.use_signal(std::string()),
    };
    const FollowValues follow{
        .trace_result = cx.use_signal(std::optional<TraceResult>{}),
        .tracing = cx.use_signal(false),
        .selected_event = cx.use_signal(std::optional<std::string>{}),
        .recent = cx.use_signal_with([&endpoint] { return local_store::recent_values_for(endpoint); }),
    };
    auto rules = cx.use_signal_with([&endpoint] { return local_store::error_rules_for(endpoint); });
    auto link_analysis_memo =
        cx.use_memo([schemas = scan.schemas] { return services::discover::discover_links(schemas.read()); });
    const FollowContext follow_context{
        .endpoint = endpoint, .analysis = link_analysis_memo, .selections = selections, .follow = follow};

    cx.use_effect([&cx, account = props.account, scan] { open_scan_effect(cx, account, scan); });
    cx.use_effect([link_analysis_memo, selections] { keep_selections_effect(link_analysis_memo, selections); });
    const SuggestValues suggest{
        .follow_input = cx.use_signal(std::string()),
        .suggestions = cx.use_signal(std::vector<std::string>{}),
        .searching = cx.use_signal(false),
    };
    cx.use_effect([&cx, endpoint, suggest, link_analysis_memo, key_field = selections.key_field] {
        suggest_effect(cx, endpoint, suggest, link_analysis_memo, key_field);
    });
    auto auto_followed = cx.use_signal(false);
    cx.use_effect([&cx, follow_context, status = scan.status, auto_followed] {
        auto_follow_effect(cx, follow_context, status, auto_followed);
    });
    auto rows_grouping_memo = cx.use_memo([schemas = scan.schemas, rows_field = selections.rows_field,
                                      trace_result = follow.trace_result] {
        return rows_grouping(schemas.read(), rows_field.read(), trace_result.read());
    });

    const HomeHooks home{.tab = tab,
                         .scan = scan,
                         .selections = selections,
                         .follow = follow,
                         .rules = rules,
                         .analysis = link_analysis_memo,
                         .suggest = suggest,
                         .auto_followed = auto_followed,
                         .rows_grouping = rows_grouping_memo};
    return ui::div().cls("app-shell")(
        top_bar(cx, props, home),
        ui::div().cls("screen-split")(ui::div().cls("main-screen")(main_area(cx, props, home, follow_context)),
                                      document_panel(home)));
}

}  // namespace larkspur::screens::home
