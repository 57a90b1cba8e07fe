// keep_selections_effect, start_follow, the trace task, the automatic follow and the regrouping.
#include "screens/home/home_follow.hpp"

#include "screens/home/error_rules.hpp"
#include "services/local_store/store.hpp"
#include "services/trace/regroup.hpp"
#include "services/trace/run.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace larkspur::screens::home {

namespace trace = services::trace;
namespace local_store = services::local_store;
using services::discover::FieldCandidate;

namespace {

constexpr std::size_t kFactFields = 6;

// The end of a follow: its result, then tracing := false. The trace it replaces is moved into
// `replaced`.
ui::Action<TraceResult> follow_action(std::vector<std::string> containers, trace::TraceSetupChoice setup,
                                      ui::Signal<std::shared_ptr<const TraceResult>> trace_result,
                                      ui::Signal<bool> tracing,
                                      std::shared_ptr<std::shared_ptr<const TraceResult>> replaced) {
    const auto show = [trace_result, replaced](TraceResult result) {
        trace_result.write([&](std::shared_ptr<const TraceResult>& shown) {
            *replaced = std::exchange(shown, std::make_shared<const TraceResult>(std::move(result)));
        });
    };
    return {
        .pending = tracing,
        .value = show,
        // The follow itself never fails; a job that died still ends as failed lanes, not as a hang.
        .error =
            [show, containers = std::move(containers), setup = std::move(setup)](std::string error) {
                show(TraceResult{
                    .value = setup.value, .key_name = setup.key.name, .lanes = trace::failed_lanes(containers, error)});
            },
    };
}

std::vector<std::string> candidate_fields(const std::vector<FieldCandidate>& candidates) {
    std::vector<std::string> fields;
    fields.reserve(candidates.size());
    for (const FieldCandidate& candidate : candidates) fields.push_back(candidate.field);
    return fields;
}

}  // namespace

FollowContext follow_context(const HomeState& home, std::string endpoint) {
    return FollowContext{.endpoint = std::move(endpoint),
                         .analysis = home.analysis,
                         .selections = home.selections,
                         .follow = home.follow};
}

void keep_selection(const ui::Signal<std::string>& selection, const std::vector<std::string>& offered) {
    const std::string& chosen = selection.peek();
    if (chosen.empty()) {
        if (!offered.empty()) selection.set(offered.front());
    } else if (std::find(offered.begin(), offered.end(), chosen) == offered.end()) {
        selection.set("");
    }
}

void keep_selections_effect(const ui::Memo<LinkDiscovery>& analysis, const Selections& selections) {
    const LinkDiscovery& links = analysis.read();
    std::vector<std::string> key_ids;
    key_ids.reserve(links.keys.size());
    for (const KeyCandidate& candidate : links.keys) key_ids.push_back(candidate.id);
    const std::vector<std::string> rows_fields = candidate_fields(links.rows);

    keep_selection(selections.key_field, key_ids);
    keep_selection(selections.order_field, candidate_fields(links.order_by));
    keep_selection(selections.label_field, rows_fields);
    // Rows are never preselected: only a vanished choice is emptied.
    const std::string& rows = selections.rows_field.peek();
    if (!rows.empty() && std::find(rows_fields.begin(), rows_fields.end(), rows) == rows_fields.end()) {
        selections.rows_field.set("");
    }
}

void start_follow(ui::Scope& cx, const FollowContext& context, std::string value) {
    const LinkDiscovery& links = context.analysis.peek();
    const KeyCandidate* key = chosen_key(links, context.selections.key_field.peek());
    if (key == nullptr) return;

    std::vector<std::string> facts;
    for (std::size_t i = 0; i < links.rows.size() && i < kFactFields; ++i) facts.push_back(links.rows[i].field);

    context.follow.recent.set(
        local_store::push_recent_value(context.endpoint, local_store::Entry{.value = value, .key = key->name}));

    trace::TraceSetupChoice setup{.key = *key,
                                  .value = value,
                                  .order_by = context.selections.order_field.peek(),
                                  .label = context.selections.label_field.peek(),
                                  .facts = std::move(facts)};
    context.follow.tracing.set(true);
    context.follow.selected_event.set(std::nullopt);
    cx.spawn(trace_task(context.endpoint, links.containers, std::move(setup), context.follow.trace_result,
                        context.follow.tracing));
}

ui::Task trace_task(std::string endpoint, std::vector<std::string> containers, trace::TraceSetupChoice setup,
                    ui::Signal<std::shared_ptr<const TraceResult>> trace_result, ui::Signal<bool> tracing) {
    auto follow_job =
        ui::blocking([endpoint, containers, setup] { return trace::follow_value(endpoint, containers, setup); });
    auto followed = co_await follow_job;
    auto replaced = std::make_shared<std::shared_ptr<const TraceResult>>();
    follow_action(std::move(containers), std::move(setup), trace_result, tracing, replaced).finish(std::move(followed));
    // The trace replaced holds thousands of documents: they are freed on the blocking pool while
    // the new one is drawn, rather than on the UI thread before it.
    if (*replaced) {
        auto drop = ui::blocking([replaced] { replaced->reset(); });
        co_await drop;
    }
}

void auto_follow_effect(ui::Scope& cx, const FollowContext& context, const ui::Signal<ScanStatus>& status,
                        const ui::Signal<bool>& auto_followed) {
    const bool ready = std::holds_alternative<ScanStatus::Ready>(status.read().state);
    const bool key_chosen = !context.selections.key_field.read().empty();
    if (!ready || !key_chosen || auto_followed.peek()) return;
    auto_followed.set(true);
    const std::vector<Entry>& recent = context.follow.recent.peek();
    if (!recent.empty()) start_follow(cx, context, recent.front().value);
}

std::shared_ptr<const TraceResult> rows_grouping(const std::vector<ContainerSchema>& schemas,
                                                 const std::string& rows_field,
                                                 const std::shared_ptr<const TraceResult>& trace_result) {
    if (rows_field.empty() || !trace_result) return nullptr;
    const std::vector<std::string> values = field_values(schemas, rows_field);
    return std::make_shared<const TraceResult>(trace::group_by_value(*trace_result, rows_field, values));
}

const trace::TraceEvent* find_event(const TraceResult& result, const std::string& id) {
    for (const trace::Lane& lane : result.lanes) {
        for (const trace::TraceEvent& event : lane.events) {
            if (event.id == id) return &event;
        }
    }
    return nullptr;
}

}  // namespace larkspur::screens::home
