// Home's hooks in their order; the scan status test for the grant, the age of a scan, and the
// chosen key.
#include "screens/home/home_state.hpp"

#include "screens/home/home_follow.hpp"
#include "screens/home/home_scan.hpp"
#include "screens/home/home_suggest.hpp"
#include "screens/trace_view/trace_view.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/store.hpp"

#include <fmt/format.h>

#include <chrono>

namespace larkspur::screens::home {

namespace local_store = services::local_store;

// Every call creates the same hooks in the same order, so each hook gets its state back at each
// render. Signals come before the effects and memos that capture them.
HomeState use_home_state(ui::Scope& cx, const HomeProps& props) {
    const std::string& endpoint = props.account.documentEndpoint;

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
        .trace_result = cx.use_signal(std::shared_ptr<const TraceResult>{}),
        .tracing = cx.use_signal(false),
        .selected_event = cx.use_signal(std::optional<std::string>{}),
        .recent = cx.use_signal_with([&endpoint] { return local_store::recent_values_for(endpoint); }),
    };
    auto rules = cx.use_signal_with([&endpoint] { return local_store::error_rules_for(endpoint); });
    // The link analysis is derived from the scanned schemas. Every effect and memo below that
    // needs key candidates shares this one memo.
    auto analysis =
        cx.use_memo([schemas = scan.schemas] { return services::discover::discover_links(schemas.read()); });

    cx.use_effect([&cx] { screens::trace_view::hand_page_scripts(cx.window()); });
    // This loads the cached scan, if any, then starts a scan with `keep` set to whether the cache
    // was there.
    cx.use_effect([&cx, account = props.account, scan] { open_scan_effect(cx, account, scan); });
    cx.use_effect([analysis, selections] { keep_selections_effect(analysis, selections); });
    // These signals are created after three effects. Moving the block would shift every later
    // hook's slot in the order.
    const SuggestValues suggest{
        .follow_input = cx.use_signal(std::string()),
        .suggestions = cx.use_signal(std::vector<std::string>{}),
        .searching = cx.use_signal(false),
    };
    // Suggestions depend on the endpoint, the analysis and only the key selection among the four
    // choices.
    cx.use_effect([&cx, endpoint, suggest, analysis, key_field = selections.key_field] {
        suggest_effect(cx, endpoint, suggest, analysis, key_field);
    });
    auto auto_followed = cx.use_signal(false);
    // The `auto_followed` flag is shared with the effect, which reads the scan status and the full
    // follow context.
    cx.use_effect(
        [&cx,
         context =
             FollowContext{.endpoint = endpoint, .analysis = analysis, .selections = selections, .follow = follow},
         status = scan.status, auto_followed] { auto_follow_effect(cx, context, status, auto_followed); });
    // This regroups the followed trace by `rows_field`, using the scanned schemas.
    auto rows_grouping_memo =
        cx.use_memo([schemas = scan.schemas, rows_field = selections.rows_field, trace_result = follow.trace_result] {
            return rows_grouping(schemas.read(), rows_field.read(), trace_result.read());
        });

    HomeState home{.tab = tab,
                   .scan = scan,
                   .selections = selections,
                   .follow = follow,
                   .rules = rules,
                   .analysis = analysis,
                   .suggest = suggest,
                   .auto_followed = auto_followed,
                   .rows_grouping = rows_grouping_memo};
    // `home_callbacks` gets `home` before its callbacks member is filled in. Being one hook, the
    // same callbacks are handed to children at every render, so they compare unchanged.
    home.callbacks = cx.use_hook([&] { return home_callbacks(cx, endpoint, home); });
    return home;
}

bool needs_grant(const ScanStatus& status) {
    const auto* failed = std::get_if<ScanStatus::Failed>(&status.state);
    // Any substring "403" counts, e.g. inside "14035". Every state other than Failed gives false.
    return failed != nullptr && failed->error.find("403") != std::string::npos;
}

std::int64_t unix_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string age_text(std::int64_t scanned_at, std::int64_t now) {
    // A future time returns early, so the unsigned subtraction below never wraps past zero.
    if (scanned_at > now) return "just now";
    // Unsigned, so that any stored time (a hand-edited cache too) gives its true distance.
    const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(scanned_at);
    if (age < 60) return "just now";
    // Bands use integer division: an age of 3599 s gives "59m ago", and 86399 s gives "23h ago".
    if (age < 3600) return fmt::format("{}m ago", age / 60);
    if (age < 86400) return fmt::format("{}h ago", age / 3600);
    // For example, `scanned_at` at the `int64` minimum with now at 1,700,000,000 gives exactly
    // "106751991186976d ago", as the tests check.
    return fmt::format("{}d ago", age / 86400);
}

// Same bands, measured against the current clock.
std::string age_text(std::int64_t scanned_at) { return age_text(scanned_at, unix_now()); }

// The first candidate whose id equals `key_field` wins. The pointer points into `analysis.keys`,
// so it lives only as long as that analysis; null when none match.
const KeyCandidate* chosen_key(const LinkDiscovery& analysis, std::string_view key_field) {
    for (const KeyCandidate& candidate : analysis.keys) {
        if (candidate.id == key_field) return &candidate;
    }
    return nullptr;
}

}  // namespace larkspur::screens::home
