// Markup of one lane row: head, then a note or the blocks at their layout positions.
#include "screens/trace_view/lane_row.hpp"

#include "platform/text/text.hpp"
#include "services/trace/time.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>

namespace larkspur::screens::trace_view {
namespace {

using services::trace::Fact;
using services::trace::LaneState;

const char* lane_class(LaneState state) {
    switch (state) {
    case LaneState::Reached:
        return "lane reached";
    case LaneState::Awaiting:
        return "lane awaiting";
    case LaneState::OffPath:
        return "lane off-path";
    case LaneState::Failed:
        return "lane failed";
    }
    return "lane";
}

// Blocks, their rows and the elements of those are made in their places (add_child): an element
// is a large record, and one made aside and then moved into its list costs a copy of each of its
// short texts. The fact rows and the blocks are their parent's last children, so they go
// straight among them rather than into a list of their own: a fragment more for each block would
// be one more list and one more mounted node, for a page with thousands.
void add_fact_row(ui::Element& block, const Fact& fact) {
    ui::Element& row = block.add_child("div").cls("block-fact");
    row.reserve_children(2);
    row.add_child("span").cls("fact-name")(fact.name);
    row.add_child("span").cls("fact-value")(fact.value);
}

void add_block(ui::Element& parent, const Block& placed, const LaneRowProps& props) {
    const TraceEvent& event = props.lane.get().events.at(placed.event);
    ui::Element& block = parent.add_child("div");
    block.cls(block_class(event, props.errored.at(placed.event), props.selected))
        .style(block_style(placed.x))
        .title(event.label)
        // The lane and the place in it rather than a copy of the id: the closure stays small.
        .on_click([on_select = props.on_select, lane = props.lane, at = placed.event] {
            on_select(lane.get().events[at].id);
        });
    block.reserve_children(2 + event.facts.size());
    block.add_child("div").cls("block-label")(event.label);
    if (event.time_text.empty()) {
        block(ui::nothing());
    } else {
        block.add_child("div").cls("block-time")(event.time_text);
    }
    for (const Fact& fact : event.facts) add_fact_row(block, fact);
}

void add_blocks(ui::Element& parent, std::span<const Block> blocks, const LaneRowProps& props) {
    parent.reserve_children(blocks.size());
    for (const Block& placed : blocks) add_block(parent, placed, props);
}

ui::Node lane_body(const LaneRowProps& props) {
    switch (props.lane.get().state) {
    case LaneState::Awaiting:
        return ui::div().cls("lane-body")(ui::div().cls("lane-note")("awaiting — no document with this value"));
    case LaneState::Failed:
        return ui::div().cls("lane-body")(ui::div().cls("lane-note error")(fmt::format(
            "query failed: {}",
            platform::text::shown_text(props.lane.get().error.value_or(""), platform::text::kShownErrorScalars))));
    case LaneState::Reached:
    case LaneState::OffPath:
        break;
    }
    ui::Element body = ui::div().cls("lane-body");
    const std::span<const Block> blocks = props.blocks;
    if (blocks.size() <= kBlocksPerStretch) {
        add_blocks(body, blocks, props);
        return ui::Node(std::move(body));
    }
    body.reserve_children((blocks.size() + kBlocksPerStretch - 1) / kBlocksPerStretch);
    for (std::size_t first = 0; first < blocks.size(); first += kBlocksPerStretch) {
        add_blocks(body.add_child("div").cls("lane-stretch"),
                   blocks.subspan(first, std::min(kBlocksPerStretch, blocks.size() - first)), props);
    }
    return ui::Node(std::move(body));
}

}  // namespace

std::string block_class(const TraceEvent& event, bool errored, const std::optional<std::string>& selected) {
    std::string classes = "block";
    if (errored) classes += " errored";
    if (selected && *selected == event.id) classes += " selected";
    return classes;
}

std::optional<std::string> lane_gap(const Lane& lane, std::optional<std::int64_t> ref_time) {
    if (!ref_time) return std::nullopt;
    std::optional<std::int64_t> earliest;
    for (const TraceEvent& event : lane.events) {
        if (event.time && (!earliest || *event.time < *earliest)) earliest = event.time;
    }
    if (!earliest || *earliest <= *ref_time) return std::nullopt;
    return services::trace::gap_text(*earliest - *ref_time);
}

ui::Node render_lane_row(ui::Scope&, const LaneRowProps& props) {
    const Lane& lane = props.lane.get();
    const std::optional<std::string> gap = lane_gap(lane, props.ref_time);
    return ui::div().cls(lane_class(lane.state))(
        // A lane per value of a rows field is named by that value, which may be a payload.
        ui::div().cls("lane-head")(ui::span().cls("lane-name")(platform::text::shown_text(lane.name)),
                                   lane.field ? ui::Node(ui::span().cls("lane-field")(*lane.field)) : ui::nothing(),
                                   gap ? ui::Node(ui::span().cls("lane-gap")(*gap)) : ui::nothing()),
        lane_body(props));
}

}  // namespace larkspur::screens::trace_view
