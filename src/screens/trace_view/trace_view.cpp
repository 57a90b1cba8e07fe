// Markup of the trace panel, with one LaneRow per drawn lane.
#include "screens/trace_view/trace_view.hpp"

#include "screens/trace_view/keep_in_view.hpp"
#include "screens/trace_view/lanes_in_view.hpp"
#include "screens/trace_view/lane_row.hpp"
#include "screens/trace_view/layout.hpp"
#include "platform/text/text.hpp"
#include "services/trace/regroup.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace larkspur::screens::trace_view {
namespace {

using platform::text::shown_text;
using services::local_store::ErrorRule;
using services::trace::LaneState;
using services::trace::ValueMatch;

// Which documents match an error rule, lane by lane of the result, kept from one render to the
// next: a selection renders the view again over the same trace and rules, and matching every
// document against the rules would be the larger part of that render. A lane is marked again
// only when the rules changed or its events hold other documents (told by identity: the
// documents are shared and never changed, and the marks keep theirs alive).
struct ErrorMarks {
    std::vector<ErrorRule> rules;
    std::vector<std::vector<platform::json::SharedJson>> docs;  // per lane: the documents marked
    std::vector<std::vector<bool>> errored;                     // per lane, per event
};

bool same_documents(const std::vector<platform::json::SharedJson>& docs, const std::vector<TraceEvent>& events) {
    return std::equal(
        docs.begin(), docs.end(), events.begin(), events.end(),
        [](const platform::json::SharedJson& doc, const TraceEvent& event) { return &doc.get() == &event.doc.get(); });
}

void mark_errors(ErrorMarks& marks, const TraceResult& result, const std::vector<ErrorRule>& rules) {
    const bool same_rules = marks.rules == rules;
    if (!same_rules) marks.rules = rules;
    marks.docs.resize(result.lanes.size());
    marks.errored.resize(result.lanes.size());
    for (std::size_t index = 0; index < result.lanes.size(); ++index) {
        const std::vector<TraceEvent>& events = result.lanes[index].events;
        std::vector<platform::json::SharedJson>& docs = marks.docs[index];
        if (same_rules && same_documents(docs, events)) continue;
        std::vector<bool>& errored = marks.errored[index];
        docs.clear();
        docs.reserve(events.size());
        errored.clear();
        errored.reserve(events.size());
        for (const TraceEvent& event : events) {
            docs.push_back(event.doc);
            errored.push_back(services::trace::matches_error_rule(event.doc, rules));
        }
    }
}

// The lanes the rows get, kept from one render to the next: each shares the trace it came in
// (no copy), and after a selection, when the lanes are equal to the last render's, the rows get
// the same ones again.
using SharedLanes = std::vector<SharedLane>;

void share_lanes(SharedLanes& shared, const std::shared_ptr<const TraceResult>& result) {
    shared.resize(result->lanes.size());
    for (std::size_t index = 0; index < result->lanes.size(); ++index) {
        const Lane& lane = result->lanes[index];
        // After a selection the shared lane is this very lane: comparing it with itself would
        // read every event's texts.
        const Lane& kept = shared[index].get();
        if (&kept == &lane || kept == lane) continue;
        shared[index] = SharedLane(std::shared_ptr<const Lane>(result, &lane));
    }
}

// The counts of the heading, with the number of errored documents already known.
TraceCounts counts_with(const TraceResult& result, std::uint64_t errored) {
    TraceCounts counts{.errored = errored, .documents = result.total};
    for (const Lane& lane : result.lanes) {
        if (lane.state == LaneState::Reached) ++counts.reached;
        if (lane.state == LaneState::Awaiting) ++counts.awaiting;
    }
    return counts;
}

ui::Node chip(const char* kind, std::string text) { return ui::span().cls(kind)(std::move(text)); }

ui::Node panel_head(const TraceViewProps& props, const TraceCounts& counts) {
    const TraceResult& result = props.result.get();
    std::vector<ui::Node> options;
    options.reserve(props.rows_options.size() + 1);
    options.push_back(ui::option().value("").selected(props.rows_field.empty())("containers"));
    for (const RowsOption& option : props.rows_options) {
        options.push_back(ui::option().value(option.value).selected(option.value == props.rows_field)(option.text));
    }
    return ui::div().cls("panel-head")(
        ui::h3()(fmt::format("{} = {}", result.key_name, shown_text(heading_value(result)))),
        result.fragment ? chip("chip warn", fmt::format("matched “{}” as a fragment", shown_text(result.value)))
                        : ui::nothing(),
        chip("chip ok", fmt::format("{} reached", counts.reached)),
        counts.awaiting > 0 ? chip("chip warn", fmt::format("{} awaiting", counts.awaiting)) : ui::nothing(),
        counts.errored > 0 ? chip("chip bad", fmt::format("{} errored", counts.errored)) : ui::nothing(),
        chip("chip muted", fmt::format("{} documents", counts.documents)), ui::div().cls("spacer"),
        ui::label().cls("rows-pick")("rows:", ui::select().on_change([on_rows = props.on_rows](const ui::Event& event) {
            on_rows(event.value);
        })(std::move(options))));
}

ui::Node no_document_hint() {
    return ui::div().cls("az-hint")("No document anywhere carries this value, in full or in part. ",
                                    "Check the value, or the key.");
}

ui::Node match_list(const TraceViewProps& props) {
    const TraceResult& result = props.result.get();
    std::vector<ui::Node> rows;
    rows.reserve(result.matches.size());
    // A row shows the start of its value and picks the whole of it, from the shared trace rather
    // than from a copy in its closure: matched values can be payloads of megabytes.
    for (std::size_t at = 0; at < result.matches.size(); ++at) {
        const ValueMatch& match = result.matches[at];
        rows.push_back(ui::button()
                           .cls("match-row")
                           .on_click([on_pick = props.on_pick, shared = props.result, at] {
                               on_pick(shared.get().matches[at].text);
                           })(ui::span().cls("match-value")(shown_text(match.text)),
                              ui::span().cls("match-count")(fmt::format("{} documents", match.count))));
    }
    return ui::fragment({
        ui::div().cls("az-hint")(
            fmt::format("“{}” matches {} different ", shown_text(result.value), result.matches.size()),
            fmt::format("{} values. Pick the one to follow.", result.key_name)),
        ui::div().cls("match-list")(std::move(rows)),
    });
}

// The selection reaches only the lane that holds the selected block: the other lanes keep
// equal props, so selecting a block renders one or two lanes again, not the whole trace.
std::optional<std::string> selection_in(const Lane& lane, const std::optional<std::string>& selected) {
    if (!selected) return std::nullopt;
    const bool holds = std::any_of(lane.events.begin(), lane.events.end(),
                                   [&](const TraceEvent& event) { return event.id == *selected; });
    return holds ? selected : std::nullopt;
}

// Takes the blocks and ticks out of `layout`. Each row gets the view's shared copy of its lane;
// the layout itself refers to the lanes of `props.result`.
ui::Node lanes(const TraceViewProps& props, TraceLayout& layout, const ErrorMarks& marks, const SharedLanes& shared) {
    const TraceResult& result = props.result.get();
    std::optional<std::int64_t> ref_time;
    if (result.time_range) ref_time = result.time_range->t_min;

    std::vector<ui::Node> ticks;
    ticks.reserve(layout.ticks.size());
    for (Tick& tick : layout.ticks)
        ticks.push_back(ui::div().cls("tick").style(tick_style(tick.x))(std::move(tick.label)));

    std::vector<ui::Node> rows;
    rows.reserve(layout.lanes.size());
    for (LaidOutLane& laid_out : layout.lanes) {
        const Lane& lane = result.lanes[laid_out.lane];
        std::optional<std::string> selected = selection_in(lane, props.selected);
        rows.push_back(LaneRow({.ref_time = ref_time,
                                .lane = shared[laid_out.lane],
                                .blocks = std::move(laid_out.blocks),
                                .errored = marks.errored[laid_out.lane],
                                .selected = std::move(selected),
                                .on_select = props.on_select}));
    }
    return ui::div().cls("trace-scroll")(
        ui::div()
            .cls("trace-track")
            .style(track_style(layout.track_width))(
                ticks.empty() ? ui::nothing() : ui::Node(ui::div().cls("trace-axis")(std::move(ticks))),
                std::move(rows)));
}

ui::Node off_path_line(const std::string& key_name, const std::vector<std::string>& names) {
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) listed += ", ";
        listed += names[i];
    }
    return ui::p().cls("meta off-path")("Not on this key's path — ", ui::code()(key_name),
                                        " does not exist in: ", std::move(listed));
}

}  // namespace

TraceCounts trace_counts(const TraceResult& result, const std::vector<services::local_store::ErrorRule>& rules) {
    std::uint64_t errored = 0;
    for (const Lane& lane : result.lanes) {
        for (const TraceEvent& event : lane.events) {
            if (services::trace::matches_error_rule(event.doc, rules)) ++errored;
        }
    }
    return counts_with(result, errored);
}

const std::string& heading_value(const TraceResult& result) {
    if (result.fragment && result.matches.size() == 1) return result.matches.front().text;
    return result.value;
}

void hand_page_scripts(ui::Window& window) {
    // The page keeps a block just selected in view when the document panel narrows the lanes,
    // and builds and lays out only the blocks near the view (after the first script, so that its
    // scroll is seen by the second's size watch in the same frame).
    window.evaluate_script(std::string(keep_selected_in_view_script()));
    window.evaluate_script(std::string(lanes_in_view_script()));
}

ui::Node render_trace_view(ui::Scope& cx, const TraceViewProps& props) {
    const TraceResult& result = props.result.get();
    cx.use_effect([&cx] { hand_page_scripts(cx.window()); });
    ErrorMarks& marks = cx.use_hook([] { return ErrorMarks{}; });
    mark_errors(marks, result, props.rules);
    SharedLanes& shared = cx.use_hook([] { return SharedLanes{}; });
    share_lanes(shared, props.result.pointer());
    std::uint64_t errored = 0;
    for (const std::vector<bool>& lane : marks.errored) errored += std::count(lane.begin(), lane.end(), true);
    TraceLayout layout = lay_out(result);
    // A query that failed is not "nothing found": its lane shows the error.
    const bool any_failed = std::any_of(result.lanes.begin(), result.lanes.end(),
                                        [](const Lane& lane) { return lane.state == LaneState::Failed; });
    ui::Node body = result.total == 0 && !any_failed ? no_document_hint()
                    : result.matches.size() >= 2     ? match_list(props)
                                                     : lanes(props, layout, marks, shared);
    return ui::div().cls("panel trace-panel")(
        panel_head(props, counts_with(result, errored)), std::move(body),
        layout.off_path.empty() ? ui::nothing() : off_path_line(result.key_name, layout.off_path));
}

}  // namespace larkspur::screens::trace_view
