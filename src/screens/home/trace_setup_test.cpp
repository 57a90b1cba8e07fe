// TraceSetup in the headless host: the four selects, which option each marks, the callbacks
// they call, and the evidence for the chosen key.
#include "screens/home/trace_setup.hpp"

#include "platform/ui/headless/headless_host.hpp"
#include "test_support/props_holder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace larkspur::screens::home {
namespace {

namespace headless = platform::ui::headless;
using headless::DomNode;
using services::discover::FieldCandidate;
using services::discover::KeyCandidate;
using services::discover::KeyEntry;

// Holds the panel's props in a state value, so a test can hand it new props as Home would.
constexpr auto& Harness = test_support::PropsHolder<TraceSetup>::component;

// Builds a KeyEntry naming where a key is read: its container and field path.
KeyEntry entry(std::string container, std::string field) {
    KeyEntry out;
    out.container = std::move(container);
    out.field = std::move(field);
    return out;
}

// Builds a field candidate. Only field, name and note reach the markup; the score does not appear
// in it.
FieldCandidate candidate(std::string field, std::string name, std::string note, float score) {
    FieldCandidate out;
    out.field = std::move(field);
    out.name = std::move(name);
    out.note = std::move(note);
    out.score = score;
    return out;
}

// This key links three of the five sample containers and has shared values, so its option reads
// "3/5 containers, values match". The panel only compares its id for equality.
KeyCandidate linked_key() {
    KeyCandidate key;
    key.id =
        "orders/placed\x01"
        "correlationId";
    key.name = "correlationId";
    key.entries = {entry("orders/placed", "correlationId"), entry("orders/shipped", "correlation_id"),
                   entry("pay/charges", "meta.correlationId")};
    // These two missing containers produce the "Not sampled in" paragraph.
    key.missing = {"pay/refunds", "audit/log"};
    key.reasons = {{.text = "links 3 containers", .positive = true}, {.text = "names differ", .positive = false}};
    // Any shared count above zero adds ", values match" to the option text.
    key.shared = 4;
    key.score = 0.75f;
    return key;
}

// A key found in one container, with shared left at its default, which the expected option text
// shows adds no ", values match". With no missing containers, its evidence has no "Not sampled in"
// line.
KeyCandidate lone_key() {
    KeyCandidate key;
    key.id =
        "audit/log\x01"
        "requestId";
    key.name = "requestId";
    key.entries = {entry("audit/log", "requestId")};
    key.reasons = {{.text = "one container only", .positive = false}};
    return key;
}

// The key matches the second key option, "createdat" the third order option, and "step" the third
// label option. The empty rows_field leaves the rows select on its first option.
TraceSetupProps sample_props() {
    return {
        .containers = {"orders/placed", "orders/shipped", "pay/charges", "pay/refunds", "audit/log"},
        .keys = {linked_key(), lone_key()},
        .order_by = {candidate("_ts", "_ts", "server timestamp", 0.5f),
                     candidate("createdat", "createdAt", "timestamp", 1)},
        .rows = {candidate("status", "Status", "3 values", 2), candidate("step", "step", "5 values", 1)},
        .key = linked_key(),
        .order_field = "createdat",
        .label_field = "step",
        .rows_field = "",
    };
}

// One option as read back from the rendered markup, so whole selects can be compared as lists.
struct Option {
    std::string value;
    std::string text;
    bool selected = false;
    bool operator==(const Option&) const = default;
};

// Lets gtest print mismatched options readably instead of as bytes.
std::ostream& operator<<(std::ostream& out, const Option& option) {
    return out << "{" << option.value << " | " << option.text << (option.selected ? " | selected}" : "}");
}

// The four az-field blocks in screen order: correlation key, order by, rows, step label.
std::vector<const DomNode*> fields(const headless::HeadlessWindow& window) { return window.all_by_class("az-field"); }

// Lists options in markup order, the first "" option included, so indexes match the selected
// counts in the test below.
std::vector<Option> options_of(const DomNode* field) {
    std::vector<Option> out;
    for (const DomNode* option : field->all_by_tag("option")) {
        out.push_back({option->value(), option->text_content(), option->selected()});
    }
    return out;
}

// Gives the value the key select uses for a candidate's option.
std::string id_of(const KeyCandidate& key) { return key.id; }

TEST(TraceSetup, HeadAndSelectsOfferTheAnalysis) {
    headless::HeadlessHost host;
    // The harness gets the props as a signal, as it would from Home.
    auto& window = host.open(Harness({.props = ui::Signal<TraceSetupProps>(sample_props())}));

    const DomNode* panel = window.by_class("key-panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->has_class("panel"));
    EXPECT_EQ(window.by_class("panel-head")->by_tag("h3")->text_content(), "What are we tracing?");
    const DomNode* count = window.by_class("panel-head")->by_class("chip");
    EXPECT_TRUE(count->has_class("muted"));
    EXPECT_EQ(count->text_content(), "5 containers sampled");

    struct Case {
        std::string label;
        std::vector<Option> options;
    };
    // The expected options follow the same order as fields(). The "5" in each key text is the
    // container count, not the number of keys.
    const std::vector<Case> cases = {
        {"Correlation key — links the steps",
         {{"", "-- choose a field --", false},
          {id_of(linked_key()), "correlationId  —  3/5 containers, values match", true},
          {id_of(lone_key()), "requestId  —  1/5 containers", false}}},
        {"Order by — sequences the steps",
         {{"", "-- none --", false},
          {"_ts", "_ts  —  server timestamp", false},
          {"createdat", "createdAt  —  timestamp", true}}},
        {"Rows (left index) — one lane per…",
         {{"", "Cosmos container (default)", true},
          {"status", "Status  —  3 values", false},
          {"step", "step  —  5 values", false}}},
        {"Step label — names each step",
         {{"", "-- none --", false}, {"status", "Status  —  3 values", false}, {"step", "step  —  5 values", true}}},
    };
    const auto shown = fields(window);
    // Asserting the count first keeps the loop from indexing past the blocks that were found.
    ASSERT_EQ(shown.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(shown[i]->by_tag("label")->text_content(), cases[i].label);
        ASSERT_NE(shown[i]->by_tag("select"), nullptr);
        EXPECT_EQ(options_of(shown[i]), cases[i].options);
    }
}

// Each case starts from fresh sample props plus one change, then checks which option each select
// marks.
TEST(TraceSetup, MarksTheOptionsOfTheChoicesItIsGiven) {
    struct Case {
        std::string name;
        std::function<void(TraceSetupProps&)> change;
        std::vector<int> selected;  // per select in screen order; -1: no option marked
    };
    const std::vector<Case> cases = {
        {"as given", [](TraceSetupProps&) {}, {1, 2, 0, 2}},
        {"nothing chosen",
         [](TraceSetupProps& p) {
             // The rows field is already empty in the sample, so clearing these three leaves every
             // select on its first option.
             p.key.reset();
             p.order_field.clear();
             p.label_field.clear();
         },
         {0, 0, 0, 0}},
        {"other choices",
         [](TraceSetupProps& p) {
             // The lone key is the second candidate, index 2. "status" is the first candidate in
             // rows, index 1, for both the rows and label selects.
             p.key = lone_key();
             p.order_field = "_ts";
             p.rows_field = "status";
             p.label_field = "status";
         },
         {2, 1, 1, 1}},
        {"choices no option matches",
         [](TraceSetupProps& p) {
             // The key stays set with an unknown id, and the fields stay non-empty. No candidate
             // matches and the first option is not marked either, so every select shows -1.
             p.key->id = "gone";
             p.order_field = "gone";
             p.rows_field = "gone";
             p.label_field = "gone";
         },
         {-1, -1, -1, -1}},
        {"no candidates at all",
         [](TraceSetupProps& p) {
             // Without candidates, the key select has only its first option. The order and label
             // choices are untouched, so they still mark index 2.
             p.keys.clear();
             p.key.reset();
         },
         {0, 2, 0, 2}},
    };

    headless::HeadlessHost host;
    // One signal serves every case. Each case sets whole new props built from the sample, so no
    // change carries over from the case before.
    ui::Signal<TraceSetupProps> props(sample_props());
    auto& window = host.open(Harness({.props = props}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceSetupProps next = sample_props();
        c.change(next);
        props.set(next);
        // Re-rendering is driven by hand after each set, before the markup is read.
        host.run_ready();
        const auto shown = fields(window);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto options = options_of(shown[i]);
            // marked keeps the last selected index, and marks counts them, so more than one mark
            // fails even when the last one is right.
            int marked = -1;
            int marks = 0;
            for (std::size_t j = 0; j < options.size(); ++j) {
                if (options[j].selected) {
                    marked = static_cast<int>(j);
                    ++marks;
                }
            }
            EXPECT_LE(marks, 1) << "select " << i;
            EXPECT_EQ(marked, c.selected[i]) << "select " << i << ": " << shown[i]->to_markup();
        }
    }
}

// Each select must call only its own callback, with the option value unchanged, the empty first
// value included.
TEST(TraceSetup, EachSelectCallsItsOwnCallbackWithTheChosenValue) {
    std::vector<std::string> calls;
    TraceSetupProps props = sample_props();
    // The callbacks capture calls by reference, which outlives the window within this test.
    props.on_key = [&](std::string v) { calls.push_back("key:" + v); };
    props.on_order = [&](std::string v) { calls.push_back("order:" + v); };
    props.on_label = [&](std::string v) { calls.push_back("label:" + v); };
    props.on_rows = [&](std::string v) { calls.push_back("rows:" + v); };

    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<TraceSetupProps>(props)}));
    // Selects come in screen order: key, order, rows, label. Rows precedes label, so index 2 is
    // rows and index 3 is label.
    const auto selects = window.all_by_tag("select");
    ASSERT_EQ(selects.size(), 4u);

    struct Case {
        std::size_t select;
        std::string value;
        std::string call;
    };
    const std::vector<Case> cases = {
        {0, id_of(lone_key()), "key:" + id_of(lone_key())},
        {0, "", "key:"},
        {1, "_ts", "order:_ts"},
        {1, "", "order:"},
        {2, "status", "rows:status"},
        {2, "", "rows:"},
        {3, "status", "label:status"},
        {3, "", "label:"},
    };
    for (const Case& c : cases) {
        // Clearing between cases makes each change show exactly one call.
        calls.clear();
        // An empty value picks the first option, which hands back "" as the cleared choice.
        window.change(selects[c.select], c.value);
        EXPECT_EQ(calls, std::vector<std::string>{c.call}) << "select " << c.select << " value " << c.value;
    }
}

TEST(TraceSetup, EvidenceOfALinkingKey) {
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<TraceSetupProps>(sample_props())}));

    const DomNode* summary = window.by_class("key-summary");
    ASSERT_NE(summary, nullptr);
    // While a key is set, the no-key hint is absent.
    EXPECT_EQ(window.by_class("az-hint"), nullptr);

    const auto chips = summary->by_class("evidence")->all_by_tag("span");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->attribute("class"), "chip ok");
    EXPECT_EQ(chips[0]->text_content(), "links 3 containers");
    EXPECT_EQ(chips[1]->attribute("class"), "chip warn");
    EXPECT_EQ(chips[1]->text_content(), "names differ");

    // There is one meta paragraph for "Reads as" and one for the two missing containers.
    const auto metas = summary->all_by_class("meta");
    ASSERT_EQ(metas.size(), 2u);
    // The separators are text nodes between the code elements, so the paragraph's whole text reads
    // as one comma-joined list.
    EXPECT_EQ(metas[0]->text_content(),
              "Reads as: orders/placed.correlationId, orders/shipped.correlation_id, "
              "pay/charges.meta.correlationId");
    const auto codes = metas[0]->all_by_tag("code");
    ASSERT_EQ(codes.size(), 3u);
    // Each container.field is its own code element. The middle one shows a field name differing
    // from the key's name.
    EXPECT_EQ(codes[1]->text_content(), "orders/shipped.correlation_id");
    EXPECT_EQ(metas[1]->text_content(), "Not sampled in: pay/refunds, audit/log");
}

TEST(TraceSetup, EvidenceOfAKeyInOneContainerAndTheHintWithoutAKey) {
    headless::HeadlessHost host;
    TraceSetupProps props = sample_props();
    props.key = lone_key();
    ui::Signal<TraceSetupProps> shared(props);
    auto& window = host.open(Harness({.props = shared}));

    const DomNode* summary = window.by_class("key-summary");
    ASSERT_NE(summary, nullptr);
    const auto metas = summary->all_by_class("meta");
    // The lone key misses no container, so only the "Reads as" paragraph is rendered.
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas[0]->text_content(), "Reads as: audit/log.requestId");
    EXPECT_EQ(metas[0]->all_by_tag("code").size(), 1u);
    // The first chip carries the lone key's single negative reason.
    EXPECT_EQ(summary->by_class("chip")->attribute("class"), "chip warn");

    // Resetting the key on the same signal swaps the summary for the hint in place.
    props.key.reset();
    shared.set(props);
    host.run_ready();
    EXPECT_EQ(window.by_class("key-summary"), nullptr);
    const DomNode* hint = window.by_class("az-hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text_content(),
              "Pick the field whose value is the same across the steps of one flow. "
              "Nothing in the sample linked containers on its own.");
}

}  // namespace
}  // namespace larkspur::screens::home
