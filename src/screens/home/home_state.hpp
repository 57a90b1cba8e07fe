// The state of the Home screen: its scan status and tabs, its state values grouped the way its
// effects, tasks and handlers use them, and the one record of them all that its render uses.
#pragma once

#include "platform/ui/ui.hpp"
#include "screens/home/home.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/records.hpp"
#include "services/local_store/scan_records.hpp"
#include "services/trace/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;
using services::discover::KeyCandidate;
using services::discover::LinkDiscovery;
using services::local_store::ContainerSchema;
using services::local_store::CosmosAccount;
using services::local_store::Entry;
using services::local_store::ErrorRule;
using services::trace::TraceResult;

// What the screen shows of the account's scan.
struct ScanStatus {
    // Nothing scanned or loaded yet: only before the opening has run.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    // A scan runs with nothing on screen.
    struct Sampling {
        bool operator==(const Sampling&) const = default;
    };
    // The schemas are on screen, from the cache or from a scan.
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    // A scan with nothing on screen failed, or the grant failed.
    struct Failed {
        std::string error{};
        bool operator==(const Failed&) const = default;
    };

    std::variant<Idle, Sampling, Ready, Failed> state{};
    bool operator==(const ScanStatus&) const = default;
};

enum class Tab : std::uint8_t { Setup = 0, Trace = 1 };

// The state values the scan flow and the grant write.
struct ScanValues {
    ui::Signal<ScanStatus> status{};
    ui::Signal<std::vector<ContainerSchema>> schemas{};
    ui::Signal<bool> granting{};
    ui::Signal<bool> scanning{};
    ui::Signal<std::optional<std::string>> refresh_error{};
    ui::Signal<std::optional<std::int64_t>> scanned_at{};  // Unix seconds, UTC
};

// The four choices a trace needs; the empty text means nothing chosen.
struct Selections {
    ui::Signal<std::string> key_field{};    // the id of a key candidate
    ui::Signal<std::string> order_field{};  // the field of an order-by candidate
    ui::Signal<std::string> label_field{};  // the field of a rows candidate
    ui::Signal<std::string> rows_field{};   // the field of a rows candidate, or one lane per container
};

// The trace on screen and what leads to it.
struct FollowValues {
    ui::Signal<std::shared_ptr<const TraceResult>> trace_result{};  // null: nothing followed yet
    ui::Signal<bool> tracing{};
    ui::Signal<std::optional<std::string>> selected_event{};  // a TraceEvent id
    ui::Signal<std::vector<Entry>> recent{};
};

// The follow input and its type-ahead suggestions.
struct SuggestValues {
    ui::Signal<std::string> follow_input{};
    ui::Signal<std::vector<std::string>> suggestions{};
    ui::Signal<bool> searching{};
};

// The callbacks Home hands its children, made once for the screen's lifetime. Callbacks compare
// by identity, so callbacks made afresh at each render would make every child render again at
// every render of Home, the whole trace view with all its lanes and blocks included; these
// stay the same, so a child renders only when something it shows has changed.
struct HomeCallbacks {
    ui::Callback<std::string> key_chosen{};
    ui::Callback<std::string> order_chosen{};
    ui::Callback<std::string> label_chosen{};
    ui::Callback<std::string> rows_chosen{};  // by the setup panel and the trace view alike
    ui::Callback<std::string> input_changed{};
    ui::Callback<std::string> follow{};          // a value followed, or a matched value picked
    ui::Callback<std::string> block_selected{};  // toggles the selected document
    ui::Callback<> close_document{};
    ui::Callback<> clear_recent{};
    ui::Callback<std::vector<ErrorRule>> rules_changed{};
};

// Every state value and memo of one Home instance and the callbacks it hands its children, as
// one record for the layout (each member is a shared handle, cheap to copy).
struct HomeState {
    ui::Signal<Tab> tab;
    ScanValues scan;
    Selections selections;
    FollowValues follow;
    ui::Signal<std::vector<ErrorRule>> rules;
    ui::Memo<LinkDiscovery> analysis;
    SuggestValues suggest;
    ui::Signal<bool> auto_followed;
    ui::Memo<std::shared_ptr<const TraceResult>> rows_grouping;
    HomeCallbacks callbacks{};
};

// Creates Home's state values, memos and effects in their fixed hook order (the effects sit
// between them), then the callbacks as one last hook; call once at the top of every render.
[[nodiscard]] HomeState use_home_state(ui::Scope& cx, const HomeProps& props);

// The callbacks over the state values of `home` (its callbacks not yet made) and the account at
// `endpoint`, which stays the same for as long as the screen lives.
[[nodiscard]] HomeCallbacks home_callbacks(ui::Scope& cx, const std::string& endpoint, const HomeState& home);

// Whether the Failed panel offers the Data Reader grant: the failure text holds "403".
[[nodiscard]] bool needs_grant(const ScanStatus& status);

// The current UTC time in whole Unix seconds.
[[nodiscard]] std::int64_t unix_now();

// How long ago a scan was made: "just now", "{}m ago", "{}h ago" or "{}d ago".
[[nodiscard]] std::string age_text(std::int64_t scanned_at, std::int64_t now);
[[nodiscard]] std::string age_text(std::int64_t scanned_at);

// The key candidate the selection names, or null.
[[nodiscard]] const KeyCandidate* chosen_key(const LinkDiscovery& analysis, std::string_view key_field);

}  // namespace larkspur::screens::home
