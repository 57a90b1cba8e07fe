// Tests of the lane rows in the headless host: lane states and gaps, block classes, places
// and contents, selecting blocks and what that sends to the page, document texts kept as text.
#include "screens/trace_view/lane_row.hpp"
#include "screens/trace_view/view_fixture.hpp"

#include "services/trace/regroup.hpp"

#include <gmock/gmock.h>

namespace larkspur::screens::trace_view::testing {
namespace {

using ::testing::ElementsAre;

// Sets total to the sum of all lanes' events so counts derived from it agree with the lanes;
// without a range, lay_out makes no ticks.
TraceResult trace_of(std::vector<Lane> lanes, std::optional<TimeRange> range = std::nullopt) {
    std::uint64_t total = 0;
    for (const Lane& l : lanes) total += l.events.size();
    return {.time_range = range, .value = "v", .key_name = "cid", .lanes = std::move(lanes), .total = total};
}

// Blocks are read in page order, which within one lane is the layout's left-to-right order rather
// than the order of events.
std::vector<std::string> block_classes(const ui::headless::HeadlessWindow& page) {
    std::vector<std::string> classes;
    for (const auto* block : page.all_by_class("block")) classes.push_back(*block->attribute("class"));
    return classes;
}

std::vector<std::string> block_styles(const ui::headless::HeadlessWindow& page) {
    std::vector<std::string> styles;
    for (const auto* block : page.all_by_class("block")) styles.push_back(*block->attribute("style"));
    return styles;
}

TEST_F(TraceViewTest, LaneClassesAndNotesFollowTheState) {
    // The off-path lane is given to show that it gets no row; the failed lane's empty error text
    // leaves the note ending in ": ".
    auto& page = open(trace_of({lane("db/a", LaneState::Reached, {timed_event("db/a#0", std::nullopt, "a")}),
                                lane("db/b", LaneState::Awaiting), lane("db/c", LaneState::Failed, {}, "cid"),
                                lane("db/d", LaneState::OffPath)}));
    std::vector<std::string> classes;
    for (const auto* row : page.all_by_class("lane")) classes.push_back(*row->attribute("class"));
    EXPECT_THAT(classes, ElementsAre("lane reached", "lane awaiting", "lane failed"));  // no row off the path
    const auto rows = page.all_by_class("lane");
    // A lane built without a key field shows no field span at all, not an empty one.
    EXPECT_EQ(rows[0]->by_class("lane-field"), nullptr);
    EXPECT_EQ(rows[1]->by_class("lane-body")->to_markup(),
              R"(<div class="lane-body"><div class="lane-note">awaiting — no document with this value</div></div>)");
    // An awaiting lane's body holds only its note, with no blocks.
    EXPECT_EQ(rows[1]->by_class("block"), nullptr);
    EXPECT_EQ(rows[2]->by_class("lane-note")->to_markup(), R"(<div class="lane-note error">query failed: </div>)");
    EXPECT_EQ(rows[2]->by_class("lane-field")->text_content(), "cid");
}

// The later lane's first timed document is 90,000 ms after t_min, shown as "+1.5min"; its untimed
// second document plays no part, and a lane with no timed document gets no gap.
TEST_F(TraceViewTest, GapOnlyForLanesThatStartedLater) {
    auto& page = open(trace_of({lane("db/first", LaneState::Reached, {timed_event("f#0", kT0, "f")}),
                                lane("db/later", LaneState::Reached,
                                     {timed_event("l#0", kT0 + 90'000, "l"), timed_event("l#1", std::nullopt, "u")}),
                                lane("db/untimed", LaneState::Reached, {timed_event("u#0", std::nullopt, "u")})},
                               TimeRange{kT0, kT0 + 90'000}));
    const auto rows = page.all_by_class("lane");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->by_class("lane-gap"), nullptr);
    EXPECT_EQ(rows[1]->by_class("lane-gap")->text_content(), "+1.5min");
    EXPECT_EQ(rows[2]->by_class("lane-gap"), nullptr);
}

TEST_F(TraceViewTest, BlockClassesMarkErrorsAndTheSelection) {
    // The test expects "Failed" to match "FAILED" and the number 500 to match "500", while "failed
    // " with a trailing space matches nothing.
    const std::vector<ErrorRule> rules{{.field = "status", .display = "status", .value = "FAILED"},
                                       {.field = "code", .display = "code", .value = "500"}};
    auto& page = open(trace_of({lane("db/a", LaneState::Reached,
                                     {timed_event("a#0", std::nullopt, "plain", {}, {{"status", "ok"}}),
                                      timed_event("a#1", std::nullopt, "failed", {}, {{"status", "Failed"}}),
                                      timed_event("a#2", std::nullopt, "code", {}, {{"code", 500}}),
                                      timed_event("a#3", std::nullopt, "spaced", {}, {{"status", "failed "}})})}),
                      rules);
    EXPECT_THAT(block_classes(page), ElementsAre("block", "block errored", "block errored", "block"));
    EXPECT_EQ(page.by_class("bad")->text_content(), "2 errored");

    // Each click selects that block, so the selection moves from a#1 to a#0 and selects records
    // both ids in click order.
    page.click(page.all_by_class("block")[1]);
    EXPECT_THAT(block_classes(page), ElementsAre("block", "block errored selected", "block errored", "block"));
    page.click(page.all_by_class("block")[0]->by_class("block-label"));  // bubbles to the block
    EXPECT_THAT(block_classes(page), ElementsAre("block selected", "block errored", "block errored", "block"));
    EXPECT_THAT(selects, ElementsAre("a#1", "a#0"));

    // The marks follow other rules, and other documents under the same rules.
    change([](TraceViewProps& view) { view.rules.erase(view.rules.begin()); });
    // With only the code rule left, a#1 is no longer errored, while the selection on a#0 stays.
    EXPECT_THAT(block_classes(page), ElementsAre("block selected", "block", "block errored", "block"));
    EXPECT_EQ(page.by_class("bad")->text_content(), "1 errored");
    change([](TraceViewProps& view) {
        TraceResult other = view.result.get();
        // The code rule now matches the string "500" as it matched the number, so a#3 becomes
        // errored and the count returns to 2.
        other.lanes[0].events[3].doc = Json{{"code", "500"}};
        view.result = std::move(other);
    });
    EXPECT_THAT(block_classes(page), ElementsAre("block selected", "block", "block errored", "block errored"));
    EXPECT_EQ(page.by_class("bad")->text_content(), "2 errored");
    change([](TraceViewProps& view) { view.rules.clear(); });
    EXPECT_THAT(block_classes(page), ElementsAre("block selected", "block", "block", "block"));
    // With no rule, the errored count element is left out rather than showing zero.
    EXPECT_EQ(page.by_class("bad"), nullptr);
}

TEST_F(TraceViewTest, BlocksSitAtTheirLayoutPlaces) {
    // Two documents 1 ms apart on a span of one hour, and one without a time.
    auto& page =
        open(trace_of({lane("db/a", LaneState::Reached,
                            {timed_event("a#0", kT0, "a"), timed_event("a#1", kT0 + 1, "b"),
                             timed_event("a#2", kT0 + 3'600'000, "c"), timed_event("a#3", std::nullopt, "d")})},
                      TimeRange{kT0, kT0 + 3'600'000}));
    EXPECT_THAT(block_styles(page), ElementsAre("left:20px; width:158px;", "left:188px; width:158px;",
                                                "left:356px; width:158px;", "left:722px; width:158px;"));
    std::vector<std::string> titles;
    for (const auto* block : page.all_by_class("block")) titles.push_back(*block->attribute("title"));
    EXPECT_THAT(titles, ElementsAre("a", "d", "b", "c"));  // d at 20 goes before b at 20.0002
    // 722 + 158 + 20 = 900 equals the minimum width, so the track keeps 900.
    EXPECT_EQ(page.by_class("trace-track")->attribute("style"), "width:900px;");
}

// Without a time range there are no ticks and no block times; two untimed blocks sit 168 apart,
// which push_apart leaves as they are.
TEST_F(TraceViewTest, UntimedBlocksHaveNoTimeLineAndNoAxis) {
    auto& page = open(trace_of({lane("db/a", LaneState::Reached,
                                     {timed_event("a#0", std::nullopt, "one", {{"status", "ok"}, {"n", "3"}}),
                                      timed_event("a#1", std::nullopt, "two")})}));
    EXPECT_EQ(page.by_class("trace-axis"), nullptr);
    EXPECT_EQ(page.by_class("block-time"), nullptr);
    EXPECT_THAT(block_styles(page), ElementsAre("left:20px; width:158px;", "left:188px; width:158px;"));
    EXPECT_EQ(
        page.all_by_class("block")[0]->to_markup(),
        R"(<div class="block" style="left:20px; width:158px;" title="one"><div class="block-label">one</div>)"
        R"(<div class="block-fact"><span class="fact-name">status</span><span class="fact-value">ok</span></div>)"
        R"(<div class="block-fact"><span class="fact-name">n</span><span class="fact-value">3</span></div></div>)");
}

// A lane of exactly kBlocksPerStretch blocks keeps them directly in its body; one more splits them
// into full stretches and a remainder.
TEST_F(TraceViewTest, ALongLaneHoldsItsBlocksInStretches) {
    const struct {
        std::size_t blocks;
        std::vector<std::size_t> stretches;  // blocks in each, in order; none: in the body itself
    } cases[] = {
        {kBlocksPerStretch, {}},
        {kBlocksPerStretch + 1, {kBlocksPerStretch, 1}},
        {3 * kBlocksPerStretch, {kBlocksPerStretch, kBlocksPerStretch, kBlocksPerStretch}},
    };
    for (const auto& c : cases) {
        std::vector<TraceEvent> events;
        for (std::size_t e = 0; e < c.blocks; ++e) {
            const std::string id = "db/a#" + std::to_string(e);
            // One second apart, so each block's layout place is 20 + e·168 after push_apart.
            events.push_back(timed_event(id, kT0 + static_cast<std::int64_t>(e) * 1000, id));
        }
        auto& page = open(trace_of({lane("db/a", LaneState::Reached, std::move(events))},
                                   TimeRange{kT0, kT0 + static_cast<std::int64_t>(c.blocks) * 1000}));
        const auto* body = page.by_class("lane-body");
        ASSERT_NE(body, nullptr);
        std::vector<std::size_t> held;
        for (const auto* stretch : body->children) {
            if (!stretch->has_class("lane-stretch")) continue;
            // A stretch carries nothing but its class, so it neither places nor sizes anything.
            EXPECT_EQ(stretch->attributes, (std::map<std::string, std::string>{{"class", "lane-stretch"}}));
            held.push_back(stretch->children.size());
        }
        EXPECT_EQ(held, c.stretches) << c.blocks << " blocks";
        // Every block in time order, each where a block of a short lane would be.
        std::vector<std::string> titles;
        for (const auto* block : page.all_by_class("block")) {
            titles.push_back(*block->attribute("title"));
            // A block belongs to the body itself or to a stretch directly inside it, never deeper.
            EXPECT_TRUE(block->parent == body || block->parent->parent == body);
        }
        ASSERT_EQ(titles.size(), c.blocks);
        for (std::size_t e = 0; e < c.blocks; ++e) EXPECT_EQ(titles[e], "db/a#" + std::to_string(e));

        // A block in a stretch is selected by its class alone.
        const auto* last = page.by_attribute("title", "db/a#" + std::to_string(c.blocks - 1));
        // Selection must reach a block inside a stretch through a single class edit, as the
        // one-edit batch below checks.
        page.click(last);
        EXPECT_EQ(block_classes(page).back(), "block selected") << c.blocks << " blocks";
        EXPECT_EQ(page.batches().back().size(), 1u) << c.blocks << " blocks";
        // Clicking the selected block again clears the selection.
        page.click(last);
    }
}

// The class edits of a batch, as "node id: class".
std::vector<std::string> class_edits(const ui::EditBatch& batch) {
    // Keeps only class attribute sets, ignoring other edits in the batch, so the checks below can
    // see that a click sends nothing but class changes.
    std::vector<std::string> edits;
    for (const ui::Edit& edit : batch) {
        if (const auto* set = std::get_if<ui::SetAttribute>(&edit); set && set->name == "class") {
            edits.push_back(std::to_string(set->id) + ": " + set->value);
        }
    }
    return edits;
}

TEST_F(TraceViewTest, SelectingABlockSendsOnlyTheClassesThatChanged) {
    std::vector<Lane> lanes;
    for (int l = 0; l < 3; ++l) {
        std::vector<TraceEvent> events;
        for (int e = 0; e < 3; ++e) {
            const std::string id = "db/" + std::to_string(l) + "#" + std::to_string(e);
            events.push_back(timed_event(id, kT0 + e * 1000, id, {{"status", "ok"}}, {{"status", "ok"}}));
        }
        lanes.push_back(lane("db/" + std::to_string(l), LaneState::Reached, std::move(events), "cid"));
    }
    // Three lanes of three blocks each, all with the same status fact and document, so only
    // selection differs between blocks.
    auto& page = open(trace_of(std::move(lanes), TimeRange{kT0, kT0 + 2000}));
    const auto id_of = [&](const std::string& event_id) {
        return std::to_string(page.by_attribute("title", event_id)->id);
    };

    page.click(page.by_attribute("title", "db/0#1"));
    // Selecting with nothing selected before changes one block's class and nothing else.
    ASSERT_EQ(page.batches().back().size(), 1u);
    EXPECT_THAT(class_edits(page.batches().back()), ElementsAre(id_of("db/0#1") + ": block selected"));

    page.click(page.by_attribute("title", "db/2#0"));
    // Moving the selection across lanes touches exactly the old and new block, not their lanes or
    // neighbours.
    ASSERT_EQ(page.batches().back().size(), 2u);
    EXPECT_THAT(class_edits(page.batches().back()),
                ::testing::UnorderedElementsAre(id_of("db/0#1") + ": block", id_of("db/2#0") + ": block selected"));

    page.click(page.by_attribute("title", "db/2#0"));  // again: the selection is cleared
    EXPECT_THAT(class_edits(page.batches().back()), ElementsAre(id_of("db/2#0") + ": block"));
    EXPECT_EQ(page.batches().back().size(), 1u);
    // Deselecting clears the page's selected id, yet on_select still reports the clicked id, as
    // selects below shows.
    EXPECT_FALSE(props().selected.has_value());
    EXPECT_THAT(selects, ElementsAre("db/0#1", "db/2#0", "db/2#0"));
}

TEST_F(TraceViewTest, DocumentTextsStayText) {
    const std::string image = "<img src=x onerror=alert(1)>";
    // Markup-looking text is put in the lane name, key field, label and document values to check
    // that each ends up as text nodes only.
    auto& page = open(trace_of(
        {lane(image, LaneState::Reached,
              {timed_event("a#0", std::nullopt, image, {{"</pre>", "</pre><script>x</script>"}}, {{"label", image}})},
              "</pre>")}));
    EXPECT_EQ(page.by_tag("img"), nullptr);
    EXPECT_EQ(page.by_tag("script"), nullptr);
    EXPECT_EQ(page.by_tag("pre"), nullptr);
    EXPECT_EQ(page.by_class("block-label")->children.size(), 1u);
    EXPECT_TRUE(page.by_class("block-label")->children[0]->is_text());
    EXPECT_EQ(page.by_class("block-label")->text_content(), image);
    EXPECT_EQ(page.by_class("block")->attribute("title"), image);
    EXPECT_EQ(page.by_class("lane-name")->text_content(), image);
    EXPECT_EQ(page.by_class("fact-value")->text_content(), "</pre><script>x</script>");
    // Every element created in any batch has one of the page's fixed tags, so none comes from
    // document text.
    for (const ui::EditBatch& batch : page.batches()) {
        for (const ui::Edit& edit : batch) {
            if (const auto* created = std::get_if<ui::CreateElement>(&edit)) {
                EXPECT_THAT(created->tag,
                            ::testing::AnyOf("div", "span", "h3", "label", "select", "option", "p", "code"));
            }
        }
    }
}

TEST_F(TraceViewTest, LanesOfARowsField) {
    // Two container lanes carrying status facts are regrouped by status into lanes named by value,
    // with each event's source set first so the regrouped lanes can list their containers.
    TraceResult by_container = trace_of(
        {lane("db/orders", LaneState::Reached, {timed_event("db/orders#0", kT0, "o", {}, {{"status", "ok"}})}, "cid"),
         lane("db/payments", LaneState::Reached,
              {timed_event("db/payments#0", kT0 + 1000, "p", {}, {{"status", "ok"}}),
               timed_event("db/payments#1", kT0 + 2000, "q", {}, {{"status", "failed"}})},
              "cid")},
        TimeRange{kT0, kT0 + 2000});
    for (TraceEvent& event : by_container.lanes[0].events) event.source = "db/orders";
    for (TraceEvent& event : by_container.lanes[1].events) event.source = "db/payments";
    auto& page = open(services::trace::group_by_value(by_container, "status", {"failed", "ok", "pending"}), {},
                      {{.value = "status", .text = "Status"}}, "status");
    std::vector<std::string> heads;
    for (const auto* head : page.all_by_class("lane-head")) heads.push_back(head->to_markup());
    EXPECT_THAT(heads,
                ElementsAre(R"(<div class="lane-head"><span class="lane-name">ok</span>)"
                            R"(<span class="lane-field">db/orders, db/payments</span></div>)",
                            R"(<div class="lane-head"><span class="lane-name">failed</span>)"
                            R"(<span class="lane-field">db/payments</span><span class="lane-gap">+2.0s</span></div>)",
                            R"(<div class="lane-head"><span class="lane-name">pending</span></div>)"));
    // The field chooser shows the grouping field, passed as "status", as its chosen option.
    EXPECT_TRUE(page.all_by_tag("option")[1]->selected());
}

}  // namespace
}  // namespace larkspur::screens::trace_view::testing
