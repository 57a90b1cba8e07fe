// Tests of the trace panel in the headless host: its markup, counts, bodies, the rows select,
// the match list, and what a change of props sends to the page.
#include "platform/text/text.hpp"
#include "screens/trace_view/keep_in_view.hpp"
#include "screens/trace_view/lanes_in_view.hpp"
#include "screens/trace_view/view_fixture.hpp"

#include <algorithm>
#include <string_view>

#include <gmock/gmock.h>

namespace larkspur::screens::trace_view::testing {
namespace {

using platform::text::kShownErrorScalars;
using platform::text::kShownTextScalars;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Five lanes in lane order: two reached (the second 90 s later and errored), awaiting,
// failed and off-path.
TraceResult full_trace() {
    return {.time_range = TimeRange{kT0, kT0 + 90'000},
            .value = "flow-1",
            .key_name = "CorrelationId",
            .lanes = {lane("db/orders", LaneState::Reached,
                           {timed_event("db/orders#0", kT0, "created", {{"status", "ok"}}, {{"status", "ok"}})},
                           "CorrelationId"),
                      lane("db/payments", LaneState::Reached,
                           {timed_event("db/payments#0", kT0 + 90'000, "paid", {}, {{"status", "failed"}})}, "corrId"),
                      lane("db/audit", LaneState::Awaiting, {}, "cid"),
                      lane("db/ship", LaneState::Failed, {}, "CorrelationId", "403 Forbidden"),
                      lane("db/users", LaneState::OffPath)},
            .matches = {{"flow-1", 2}},
            .total = 2};
}

const std::vector<ErrorRule> kFailedRule{{.field = "status", .display = "status", .value = "FAILED"}};

TEST_F(TraceViewTest, DrawsTheWholePanel) {
    auto& page = open(full_trace(), kFailedRule, {{.value = "status", .text = "Status"}});
    const std::string expected =
        R"(<div class="panel trace-panel">)"
        R"(<div class="panel-head"><h3>CorrelationId = flow-1</h3>)"
        R"(<span class="chip ok">2 reached</span><span class="chip warn">1 awaiting</span>)"
        R"(<span class="chip bad">1 errored</span><span class="chip muted">2 documents</span>)"
        R"(<div class="spacer"></div>)"
        R"(<label class="rows-pick">rows:<select><option .selected>containers</option>)"
        R"(<option .value="status">Status</option></select></label></div>)"
        R"(<div class="trace-scroll"><div class="trace-track" style="width:900px;">)"
        R"(<div class="trace-axis"><div class="tick" style="left:20px;">11-14 22:13:20.000</div>)"
        R"(<div class="tick" style="left:195.5px;">+22.5s</div><div class="tick" style="left:371px;">+45.0s</div>)"
        R"(<div class="tick" style="left:546.5px;">+1.1min</div><div class="tick" style="left:722px;">+1.5min</div></div>)"
        R"(<div class="lane reached"><div class="lane-head"><span class="lane-name">db/orders</span>)"
        R"(<span class="lane-field">CorrelationId</span></div><div class="lane-body">)"
        R"(<div class="block" style="left:20px; width:158px;" title="created"><div class="block-label">created</div>)"
        R"(<div class="block-time">11-14 22:13:20.000</div>)"
        R"(<div class="block-fact"><span class="fact-name">status</span><span class="fact-value">ok</span></div>)"
        R"(</div></div></div>)"
        R"(<div class="lane reached"><div class="lane-head"><span class="lane-name">db/payments</span>)"
        R"(<span class="lane-field">corrId</span><span class="lane-gap">+1.5min</span></div><div class="lane-body">)"
        R"(<div class="block errored" style="left:722px; width:158px;" title="paid"><div class="block-label">paid</div>)"
        R"(<div class="block-time">11-14 22:14:50.000</div></div></div></div>)"
        R"(<div class="lane awaiting"><div class="lane-head"><span class="lane-name">db/audit</span>)"
        R"(<span class="lane-field">cid</span></div><div class="lane-body">)"
        R"(<div class="lane-note">awaiting — no document with this value</div></div></div>)"
        R"(<div class="lane failed"><div class="lane-head"><span class="lane-name">db/ship</span>)"
        R"(<span class="lane-field">CorrelationId</span></div><div class="lane-body">)"
        R"(<div class="lane-note error">query failed: 403 Forbidden</div></div></div>)"
        R"(</div></div>)"
        R"(<p class="meta off-path">Not on this key's path — <code>CorrelationId</code> does not exist in: db/users</p>)"
        R"(</div>)";
    EXPECT_EQ(page.by_class("trace-panel")->to_markup(), expected);
}

std::vector<std::string> chip_texts(const ui::headless::HeadlessWindow& page) {
    std::vector<std::string> texts;
    for (const auto* chip : page.all_by_class("chip")) {
        texts.push_back(*chip->attribute("class") + ": " + chip->text_content());
    }
    return texts;
}

TEST_F(TraceViewTest, AwaitingAndErroredChipsOnlyWithACount) {
    auto& page = open(TraceResult{.value = "x", .key_name = "k"});
    EXPECT_THAT(chip_texts(page), ElementsAre("chip ok: 0 reached", "chip muted: 0 documents"));
    EXPECT_EQ(page.by_tag("h3")->text_content(), "k = x");
}

TEST_F(TraceViewTest, NoDocumentShowsTheHintAndTheOffPathLine) {
    auto& page = open(TraceResult{.value = "x",
                                  .key_name = "orderId",
                                  .lanes = {lane("db/a", LaneState::OffPath), lane("db/b", LaneState::OffPath)}});
    const auto* hint = page.by_class("az-hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->to_markup(), R"(<div class="az-hint">No document anywhere carries this value, in full or in part. )"
                                 R"(Check the value, or the key.</div>)");
    EXPECT_EQ(page.by_class("trace-scroll"), nullptr);
    EXPECT_EQ(page.by_class("off-path")->to_markup(),
              R"(<p class="meta off-path">Not on this key's path — <code>orderId</code> does not exist in: )"
              R"(db/a, db/b</p>)");
    EXPECT_EQ(page.by_class("lane"), nullptr);
}

TEST_F(TraceViewTest, FailedQueriesWithoutDocumentsShowTheirLanesNotTheHint) {
    auto& page = open(TraceResult{.value = "x",
                                  .key_name = "orderId",
                                  .lanes = {lane("db/a", LaneState::Failed, {}, "orderId", "HTTP 503"),
                                            lane("db/b", LaneState::Awaiting, {}, "orderId")}});
    EXPECT_EQ(page.by_class("az-hint"), nullptr);
    ASSERT_EQ(page.all_by_class("lane").size(), 2u);
    EXPECT_EQ(page.by_class("error")->text_content(), "query failed: HTTP 503");
}

TEST_F(TraceViewTest, FragmentWithOneMatchNamesTheFoundValue) {
    TraceResult result = full_trace();
    result.fragment = true;
    result.value = "flow";
    result.matches = {{"FLOW-1", 2}};
    auto& page = open(result);
    EXPECT_EQ(page.by_tag("h3")->text_content(), "CorrelationId = FLOW-1");
    EXPECT_EQ(page.by_class("panel-head")->children[1]->to_markup(),
              R"(<span class="chip warn">matched “flow” as a fragment</span>)");
    EXPECT_NE(page.by_class("trace-scroll"), nullptr);
}

TEST_F(TraceViewTest, SeveralMatchesOfferTheValuesToPick) {
    TraceResult result = full_trace();
    result.fragment = true;
    result.value = "flow";
    result.matches = {{"flow-1", 3}, {"flow-10", 2}, {"flow-2", 1}};
    auto& page = open(result);
    EXPECT_EQ(page.by_tag("h3")->text_content(), "CorrelationId = flow");
    EXPECT_EQ(page.by_class("az-hint")->to_markup(),
              R"(<div class="az-hint">“flow” matches 3 different CorrelationId values. Pick the one to follow.</div>)");
    EXPECT_EQ(page.by_class("az-hint")->children.size(), 2u);  // two texts
    EXPECT_EQ(page.by_class("trace-scroll"), nullptr);
    const auto rows = page.all_by_class("match-row");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]->to_markup(), R"(<button class="match-row"><span class="match-value">flow-10</span>)"
                                    R"(<span class="match-count">2 documents</span></button>)");
    page.click(rows[1]->by_class("match-value"));  // bubbles to the row
    EXPECT_THAT(picks, ElementsAre("flow-10"));
    EXPECT_NE(page.by_class("off-path"), nullptr);
}

// Values of a payload field, a megabyte and more: the screen shows the start of each, a pick
// follows the whole value.
TEST_F(TraceViewTest, HugeValuesAreShownCutAndPickedWhole) {
    const std::string typed = std::string(300, 'q');
    const std::string first = std::string(1536 * 1024, 'a');
    const std::string second = std::string(1536 * 1024, 'b');
    const std::string cut_a = std::string(kShownTextScalars - 1, 'a') + "\u2026";
    const std::string cut_q = std::string(kShownTextScalars - 1, 'q') + "\u2026";
    TraceResult result = full_trace();
    result.fragment = true;
    result.value = typed;
    result.matches = {{first, 20}, {second, 20}};
    auto& page = open(result);
    EXPECT_EQ(page.by_tag("h3")->text_content(), "CorrelationId = " + cut_q);
    EXPECT_EQ(page.by_class("panel-head")->children[1]->text_content(), "matched “" + cut_q + "” as a fragment");
    EXPECT_EQ(page.by_class("az-hint")->text_content(),
              "“" + cut_q + "” matches 2 different CorrelationId values. Pick the one to follow.");
    const auto rows = page.all_by_class("match-row");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->by_class("match-value")->text_content(), cut_a);
    page.click(rows[1]);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_TRUE(picks[0] == second);

    // One match: the heading names the found value, cut too.
    result.matches = {{first, 20}};
    change([&](TraceViewProps& view) { view.result = result; });
    EXPECT_EQ(page.by_tag("h3")->text_content(), "CorrelationId = " + cut_a);
}

// Lanes named by a rows value and failures quoting one keep to their display lengths.
TEST_F(TraceViewTest, HugeLaneNamesAndFailuresAreShownCut) {
    const std::string payload = std::string(1536 * 1024, 'p');
    auto& page =
        open(TraceResult{.value = "x",
                         .key_name = "orderId",
                         .lanes = {lane(payload, LaneState::Reached, {timed_event("db/a#0", kT0, "step")}, "db/a"),
                                   lane("db/b", LaneState::Failed, {}, "orderId", "HTTP 400: " + payload)},
                         .total = 1});
    EXPECT_EQ(page.all_by_class("lane-name")[0]->text_content(), std::string(kShownTextScalars - 1, 'p') + "\u2026");
    EXPECT_EQ(page.by_class("error")->text_content(),
              "query failed: HTTP 400: " + std::string(kShownErrorScalars - 11, 'p') + "\u2026");
}

TEST_F(TraceViewTest, RowsSelectShowsTheChoiceAndReportsChanges) {
    auto& page = open(full_trace(), {},
                      {{.value = "status", .text = "Status"}, {.value = "payload.step", .text = "payload.Step"}},
                      "payload.step");
    const auto options = page.all_by_tag("option");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_FALSE(options[0]->selected());
    EXPECT_FALSE(options[1]->selected());
    EXPECT_TRUE(options[2]->selected());
    EXPECT_EQ(options[2]->value(), "payload.step");
    EXPECT_EQ(options[2]->text_content(), "payload.Step");

    page.change(page.by_tag("select"), "status");
    page.change(page.by_tag("select"), "");
    EXPECT_THAT(rows_chosen, ElementsAre("status", ""));

    change([](TraceViewProps& view) { view.rows_field = ""; });
    EXPECT_TRUE(page.all_by_tag("option")[0]->selected());
    EXPECT_FALSE(page.all_by_tag("option")[2]->selected());
}

TEST_F(TraceViewTest, EqualPropsSendNoEdits) {
    auto& page = open(full_trace(), kFailedRule);
    const std::size_t batches = page.batches().size();
    change([](TraceViewProps&) {});  // the holder renders again with an equal copy
    EXPECT_EQ(page.batches().size(), batches);
}

TEST_F(TraceViewTest, ChangedResultUpdatesThePage) {
    auto& page = open(full_trace());
    change([](TraceViewProps& view) {
        TraceResult other = view.result.get();
        other.lanes.pop_back();
        view.result = std::move(other);
    });
    EXPECT_EQ(page.by_class("off-path"), nullptr);
    EXPECT_EQ(page.all_by_class("lane").size(), 4u);
}

// The page runs the scripts that keep a block just selected in view and that lay out only the
// lanes and blocks near the view, in that order; the view hands them over once, not with every
// selection or new result.
TEST_F(TraceViewTest, GivesThePageItsScriptsOnce) {
    auto& page = open(full_trace());
    const auto handed = [&](std::string_view script) {
        return std::count(page.scripts().begin(), page.scripts().end(), script);
    };
    const auto keeps = std::find(page.scripts().begin(), page.scripts().end(), keep_selected_in_view_script());
    const auto lays_out = std::find(page.scripts().begin(), page.scripts().end(), lanes_in_view_script());
    EXPECT_LT(keeps, lays_out);
    EXPECT_EQ(handed(keep_selected_in_view_script()), 1);
    EXPECT_EQ(handed(lanes_in_view_script()), 1);
    page.click(page.all_by_class("block")[1]);
    ASSERT_EQ(selects.size(), 1u);
    change([](TraceViewProps& view) {
        TraceResult other = view.result.get();
        other.lanes.pop_back();
        view.result = std::move(other);
    });
    EXPECT_EQ(handed(keep_selected_in_view_script()), 1);
    EXPECT_EQ(handed(lanes_in_view_script()), 1);
}

}  // namespace
}  // namespace larkspur::screens::trace_view::testing
