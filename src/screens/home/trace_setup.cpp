// The trace setup panel: four selects over the link analysis and the chosen key's evidence.
#include "screens/home/trace_setup.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>

namespace larkspur::screens::home {
namespace {

using services::discover::FieldCandidate;
using services::discover::KeyCandidate;

// This builds one <option> whose value attribute is what the select's change handler passes on.
ui::Node option(const std::string& value, const std::string& text, bool selected) {
    return ui::option().attr("value", value).selected(selected)(text);
}

// For example, 3 entries out of 5 containers with shared 4 give "correlationId  —  3/5 containers,
// values match". When shared is 0, the suffix is dropped.
std::string key_option_text(const KeyCandidate& candidate, std::size_t container_count) {
    return fmt::format("{}  \u2014  {}/{} containers{}", candidate.name, candidate.entries.size(), container_count,
                       candidate.shared > 0 ? ", values match" : "");
}

// For example, name "createdAt" and note "timestamp" give "createdAt  —  timestamp".
std::string field_option_text(const FieldCandidate& candidate) {
    return fmt::format("{}  \u2014  {}", candidate.name, candidate.note);
}

// Each select sits with its label in an az-field block. The tests find the four selects by this
// class, in screen order.
ui::Node role_field(std::string label, ui::Element select) {
    return ui::div().cls("az-field")(ui::label()(std::move(label)), std::move(select));
}

// A select whose options are the field candidates; `chosen` marks the matching ones, or the
// first option while it is empty.
ui::Element field_select(const std::string& first_text, const std::vector<FieldCandidate>& candidates,
                         const std::string& chosen, ui::Callback<std::string> on_chosen) {
    // Only the candidates are reserved here, because the first option is passed to the select
    // separately.
    std::vector<ui::Node> options;
    options.reserve(candidates.size());
    for (const FieldCandidate& candidate : candidates) {
        // The non-empty test keeps a candidate whose field is "" from also being marked while the
        // first option is. If chosen matches no candidate and is non-empty, nothing is marked.
        options.push_back(
            option(candidate.field, field_option_text(candidate), !chosen.empty() && candidate.field == chosen));
    }
    // The value is handed back unchanged, "" for the first option, and Home decides what clearing
    // means.
    return std::move(ui::select().on_change([on_chosen](const ui::Event& event) { on_chosen(event.value); })(
        option("", first_text, chosen.empty()), std::move(options)));
}

// The key select marks by id. A key whose id matches no candidate leaves every option unmarked,
// because the first option is marked only while no key is set.
ui::Element key_select(const TraceSetupProps& props) {
    std::vector<ui::Node> options;
    options.reserve(props.keys.size());
    for (const KeyCandidate& candidate : props.keys) {
        // The short-circuit means props.key is dereferenced only when it holds a key.
        options.push_back(option(candidate.id, key_option_text(candidate, props.containers.size()),
                                 props.key && candidate.id == props.key->id));
    }
    return std::move(ui::select().on_change([on_key = props.on_key](const ui::Event& event) { on_key(event.value); })(
        option("", "-- choose a field --", !props.key), std::move(options)));
}

// The evidence is built in three parts: a chip per reason, green or warning by its sign; a "Reads
// as" line listing each container.field; and a "Not sampled in" line only when some containers
// lack the key.
ui::Node evidence(const KeyCandidate& key) {
    std::vector<ui::Node> reasons;
    reasons.reserve(key.reasons.size());
    for (const auto& reason : key.reasons) {
        reasons.push_back(ui::span().cls(reason.positive ? "chip ok" : "chip warn")(reason.text));
    }

    std::vector<ui::Node> reads_as;
    // A ", " text node goes before every code element except the first, so the paragraph's text
    // reads as a comma-separated list.
    for (std::size_t index = 0; index < key.entries.size(); ++index) {
        if (index > 0) reads_as.push_back(ui::text(", "));
        const auto& entry = key.entries[index];
        reads_as.push_back(ui::code()(fmt::format("{}.{}", entry.container, entry.field)));
    }

    // When nothing is missing the paragraph is left out, not emptied, so the summary then holds a
    // single meta paragraph.
    ui::Node missing =
        key.missing.empty()
            ? ui::nothing()
            : ui::Node(ui::p().cls("meta")(fmt::format("Not sampled in: {}", fmt::join(key.missing, ", "))));

    return ui::div().cls("key-summary")(ui::div().cls("evidence")(std::move(reasons)),
                                        ui::p().cls("meta")("Reads as: ", std::move(reads_as)), std::move(missing));
}

// Shown in place of the evidence whenever no key is chosen.
ui::Node no_key_hint() {
    return ui::div().cls("az-hint")("Pick the field whose value is the same across the steps of one flow. ",
                                    "Nothing in the sample linked containers on its own.");
}

}  // namespace

ui::Node render_trace_setup(ui::Scope&, const TraceSetupProps& props) {
    // The rows and step-label selects offer the same rows candidates, but each marks its own
    // chosen field and calls its own callback. The rows select's first option stands for lanes per
    // container.
    return ui::div().cls("panel key-panel")(
        ui::div().cls("panel-head")(
            ui::h3()("What are we tracing?"),
            ui::span().cls("chip muted")(fmt::format("{} containers sampled", props.containers.size()))),
        ui::div().cls("role-grid")(
            role_field("Correlation key \u2014 links the steps", key_select(props)),
            role_field("Order by \u2014 sequences the steps",
                       field_select("-- none --", props.order_by, props.order_field, props.on_order)),
            role_field("Rows (left index) \u2014 one lane per\u2026",
                       field_select("Cosmos container (default)", props.rows, props.rows_field, props.on_rows)),
            role_field("Step label \u2014 names each step",
                       field_select("-- none --", props.rows, props.label_field, props.on_label))),
        props.key ? evidence(*props.key) : no_key_hint());
}

}  // namespace larkspur::screens::home
