// Selections and the follow action of the Home screen: keeping the four choices valid as the
// link analysis changes, following a value (by hand or once automatically), and the trace
// regrouped by the rows field.
#pragma once

#include "screens/home/home_state.hpp"
#include "services/trace/records.hpp"

#include <optional>
#include <string>
#include <vector>

namespace larkspur::screens::home {

// What following a value reads and writes.
struct FollowContext {
    std::string endpoint{};
    ui::Memo<LinkDiscovery> analysis;
    Selections selections{};
    FollowValues follow{};
};

// What following reads and writes of this Home instance, for the account at `endpoint`.
[[nodiscard]] FollowContext follow_context(const HomeState& home, std::string endpoint);

// An empty selection takes the first offered text; a selection no longer offered is emptied.
void keep_selection(const ui::Signal<std::string>& selection, const std::vector<std::string>& offered);

// Runs on every change of the analysis; reads the selections without subscribing.
void keep_selections_effect(const ui::Memo<LinkDiscovery>& analysis, const Selections& selections);

// Follows `value` on the chosen key: remembers it as the account's most recent value and
// spawns the trace task. Does nothing while no key is chosen.
void start_follow(ui::Scope& cx, const FollowContext& context, std::string value);

// Runs the whole follow as one blocking job, then writes the result and clears the tracing flag.
ui::Task trace_task(std::string endpoint, std::vector<std::string> containers, services::trace::TraceSetupChoice setup,
                    ui::Signal<std::shared_ptr<const TraceResult>> trace_result, ui::Signal<bool> tracing);

// The screen's one automatic follow: the most recent value, once the scan is ready and a key
// is chosen.
void auto_follow_effect(ui::Scope& cx, const FollowContext& context, const ui::Signal<ScanStatus>& status,
                        const ui::Signal<bool>& auto_followed);

// The trace regrouped by the rows field; nothing while no rows field is chosen, when the trace
// is shown as followed. Not the followed trace itself then: the memo would hold it too, and a
// replaced trace is freed off the UI thread only when its holder has the last reference.
[[nodiscard]] std::shared_ptr<const TraceResult> rows_grouping(const std::vector<ContainerSchema>& schemas,
                                                               const std::string& rows_field,
                                                               const std::shared_ptr<const TraceResult>& trace_result);

// The first event with this id in the trace, lane by lane.
[[nodiscard]] const services::trace::TraceEvent* find_event(const TraceResult& result, const std::string& id);

}  // namespace larkspur::screens::home
