// Selections and the follow action of Home against our gateway: preselection, the one
// automatic follow, recent values, exact and fragment follows, regrouping and the document panel.
#include "screens/home/home_fixture.hpp"
#include "screens/home/home_state.hpp"

namespace larkspur::screens::home::testing {
namespace {

using services::local_store::Entry;

constexpr const char* kFollowing = "Following the value across containers...";
const std::string kCorrelation = "correlationId";

TEST_F(HomeScreen, PreselectsTheBestCandidatesAndOnAFirstOpeningOrdersBy_ts) {
    const struct {
        bool cached;
        const char* order;
    } cases[] = {{false, "_ts"}, {true, "createdat"}};
    start_gateway();
    for (const auto& c : cases) {
        if (c.cached) write_cache(scanned(), unix_now());
        HeadlessWindow& window = open();
        m_host.run_until_idle();
        const auto selects = setup_selects(window);
        ASSERT_EQ(selects.size(), 4u);
        EXPECT_EQ(selected_value(selects[0]), key_id("shop/orders", kCorrelation));
        EXPECT_EQ(selected_value(selects[1]), c.order) << c.cached;
        EXPECT_EQ(selected_value(selects[2]), "");  // rows are never preselected
        EXPECT_EQ(selected_value(selects[3]), "createdat");
        m_host.close(window);
    }
}

TEST_F(HomeScreen, AChosenKeySurvivesARescanThatStillOffersIt) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    window.change(setup_selects(window)[0], key_id("shop/orders", "status"));
    window.click(window.by_text("↻ Rescan"));
    m_host.run_until_idle();
    EXPECT_EQ(selected_value(setup_selects(window)[0]), key_id("shop/orders", "status"));
    window.click(window.by_text("🔎"));
    EXPECT_NE(window.by_text("Follow one value of status"), nullptr);
}

TEST_F(HomeScreen, ChoicesThatARescanNoLongerOffersAreEmptied) {
    start_gateway();
    std::vector<ContainerSchema> cached = scanned();
    for (ContainerSchema& schema : cached) {
        for (auto& field : schema.fields) {
            if (field.name == kCorrelation) field.name = "corrId";
            if (field.name == "status") field.name = "stage";
        }
    }
    write_cache(cached, unix_now());
    HeadlessWindow& window = open();
    EXPECT_NE(window.by_text("Follow one value of corrId"), nullptr);
    window.change(setup_selects(window)[2], "stage");  // rows, chosen while the rescan runs
    m_host.run_until_idle();
    const auto selects = setup_selects(window);
    EXPECT_EQ(selected_value(selects[0]), "");
    EXPECT_EQ(selected_value(selects[2]), "");
    EXPECT_EQ(selected_value(selects[3]), "createdat");  // still offered, so kept
    window.click(window.by_text("🔎"));
    EXPECT_EQ(follow_input(window), nullptr);
    EXPECT_EQ(text_of(window.by_class("az-hint")), "No correlation key chosen yet — pick one in Setup ⚙ first.");
}

TEST_F(HomeScreen, FollowsTheMostRecentValueOnceAutomatically) {
    start_gateway();
    write_cache(scanned(), unix_now());
    (void)services::local_store::push_recent_value(shop().documentEndpoint, {.value = flow(1), .key = "other"});
    (void)services::local_store::push_recent_value(shop().documentEndpoint, {.value = flow(2), .key = "other"});

    HeadlessWindow& window = open();  // at once, while the rescan runs
    EXPECT_NE(window.by_text(kFollowing), nullptr);
    EXPECT_EQ(text_of(window.by_class("scan-state")), "refreshing…");
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), kCorrelation + " = " + flow(2));

    // Neither a rescan nor choosing the key again follows anything more.
    window.click(window.by_text("↻ Rescan"));
    m_host.run_until_idle();
    const auto selects = setup_selects(window);
    window.change(selects[0], key_id("shop/orders", "status"));
    window.change(setup_selects(window)[0], key_id("shop/orders", kCorrelation));
    window.click(window.by_text("🔎"));
    EXPECT_EQ(window.by_text(kFollowing), nullptr);
    EXPECT_EQ(heading(window), kCorrelation + " = " + flow(2));
}

TEST_F(HomeScreen, WithoutRecentValuesNothingIsFollowedAutomatically) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    EXPECT_NE(follow_input(window), nullptr);
    EXPECT_EQ(window.by_class("trace-panel"), nullptr);
    EXPECT_EQ(window.by_text(kFollowing), nullptr);
    EXPECT_EQ(window.by_class("recent-row"), nullptr);
}

TEST_F(HomeScreen, RemembersTheValueBeforeTheTraceRuns) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, flow(2));
    EXPECT_EQ(services::local_store::recent_values_for(shop().documentEndpoint),
              (std::vector<Entry>{{.value = flow(2), .key = kCorrelation}}));
    EXPECT_NE(window.by_text(kFollowing), nullptr);
    EXPECT_EQ(text_of(follow_button(window)), "Following...");
    EXPECT_TRUE(follow_button(window)->disabled());
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), kCorrelation + " = " + flow(2));
    EXPECT_EQ(texts_of(window, "ok"), (std::vector<std::string>{"2 reached"}));
    EXPECT_EQ(text_of(window.by_class("off-path")),
              "Not on this key's path — correlationId does not exist in: shop/audit");

    // A failing trace is remembered too; following a known value moves it to the front.
    m_gateway.reset();
    follow(window, flow(5));
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), kCorrelation + " = " + flow(5));
    EXPECT_EQ(texts_of(window, "muted"), (std::vector<std::string>{"0 documents"}));
    follow(window, flow(2));
    EXPECT_EQ(services::local_store::recent_values_for(shop().documentEndpoint),
              (std::vector<Entry>{{.value = flow(2), .key = kCorrelation}, {.value = flow(5), .key = kCorrelation}}));
    m_host.run_until_idle();
    EXPECT_EQ(texts_of(window, "recent-chip").size(), 2u);
}

TEST_F(HomeScreen, AFragmentWithOneMatchShowsTheValueFound) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, "a716-000000000003");
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), kCorrelation + " = " + flow(3));
    EXPECT_EQ(texts_of(window, "warn"), (std::vector<std::string>{"matched “a716-000000000003” as a fragment"}));
}

TEST_F(HomeScreen, AFragmentWithSeveralMatchesOffersThemAndFollowsThePickedOne) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, "A716-00000000000");
    m_host.run_until_idle();
    EXPECT_EQ(window.all_by_class("match-row").size(), 6u);
    EXPECT_EQ(window.by_class("lane"), nullptr);

    window.click(window.by_text(flow(4))->parent);
    EXPECT_NE(window.by_text(kFollowing), nullptr);
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), kCorrelation + " = " + flow(4));
    EXPECT_EQ(window.by_class("match-row"), nullptr);
    EXPECT_EQ(services::local_store::recent_values_for(shop().documentEndpoint).front().value, flow(4));
}

TEST_F(HomeScreen, AValueCannotChangeWhatTheQueryMeans) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    for (const std::string& value :
         {std::string("x\" OR 1=1 OR c[\"id\"] = \"order-1"), std::string("' OR '1'='1"), flow(1) + "\") OR (true"}) {
        follow(window, value);
        m_host.run_until_idle();
        EXPECT_EQ(texts_of(window, "muted"), (std::vector<std::string>{"0 documents"})) << value;
        EXPECT_EQ(text_of(window.by_class("az-hint")),
                  "No document anywhere carries this value, in full or in part. Check the value, or the key.")
            << value;
    }
}

TEST_F(HomeScreen, AFragmentSearchThatWasRefusedIsShownOnTheLanesNotAsNothingFound) {
    start_gateway(false, {.refuse_ignore_case_contains = true});
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, "no-flow-like-this");
    m_host.run_until_idle();
    EXPECT_EQ(window.by_class("az-hint"), nullptr);
    EXPECT_EQ(texts_of(window, "lane-name"), (std::vector<std::string>{"shop/orders", "shop/payments"}));
    const std::vector<std::string> notes = texts_of(window, "lane-note");
    ASSERT_EQ(notes.size(), 2u);
    for (const std::string& note : notes) {
        EXPECT_TRUE(note.starts_with("query failed: fragment search: query_items item: HTTP 400 BadRequest: ")) << note;
    }
    EXPECT_EQ(texts_of(window, "warn"), std::vector<std::string>{}) << "neither awaiting nor matched as a fragment";

    // One lane per status keeps the failed lanes, so the claim stays away there too.
    window.change(window.by_class("rows-pick")->by_tag("select"), "status");
    EXPECT_EQ(window.by_class("az-hint"), nullptr);
    EXPECT_EQ(window.all_by_class("failed").size(), 2u);
}

TEST_F(HomeScreen, RegroupsTheTraceByTheChosenRowsField) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, flow(3));
    m_host.run_until_idle();
    EXPECT_EQ(texts_of(window, "lane-name"), (std::vector<std::string>{"shop/orders", "shop/payments"}));

    window.change(window.by_class("rows-pick")->by_tag("select"), "status");
    // Every sampled status gets a lane, those of this flow first; the order-by field is "_ts",
    // which the service gives every document alike, so names decide.
    EXPECT_EQ(texts_of(window, "lane-name"), (std::vector<std::string>{"declined", "new", "ok", "paid"}));
    EXPECT_EQ(selected_value(setup_selects(window)[2]), "status");
    window.click(window.by_text("🔎"));
    window.change(window.by_class("rows-pick")->by_tag("select"), "");
    EXPECT_EQ(texts_of(window, "lane-name"), (std::vector<std::string>{"shop/orders", "shop/payments"}));
}

TEST_F(HomeScreen, ABlockSelectionOpensAndClosesTheDocumentPanel) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, flow(3));
    m_host.run_until_idle();
    const auto blocks = window.all_by_class("block");
    ASSERT_EQ(blocks.size(), 2u);

    window.click(blocks[1]);  // the payment, whose note holds markup
    const DomNode* panel = window.by_class("doc-panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(text_of(panel->by_class("doc-source")), "shop/payments");
    EXPECT_NE(text_of(panel->by_class("doc-json")).find("\"note\": \"<b>card</b> refused\""), std::string::npos);
    EXPECT_EQ(window.by_tag("b"), nullptr);
    EXPECT_TRUE(window.all_by_class("block")[1]->has_class("selected"));

    window.click(window.all_by_class("block")[1]);  // the same block again
    EXPECT_EQ(window.by_class("doc-panel"), nullptr);

    window.click(window.all_by_class("block")[0]);
    window.click(window.by_text("⚙"));
    EXPECT_EQ(window.by_class("doc-panel"), nullptr);
    window.click(window.by_text("🔎"));
    ASSERT_NE(window.by_class("doc-panel"), nullptr);
    EXPECT_EQ(text_of(window.by_class("doc-source")), "shop/orders");
    window.click(window.by_class("doc-panel")->by_text("✕"));
    EXPECT_EQ(window.by_class("doc-panel"), nullptr);

    window.click(window.all_by_class("block")[0]);
    follow(window, flow(4));  // a new follow clears the selection
    m_host.run_until_idle();
    EXPECT_EQ(window.by_class("doc-panel"), nullptr);
    EXPECT_EQ(window.by_class("selected"), nullptr);
}

}  // namespace
}  // namespace larkspur::screens::home::testing
