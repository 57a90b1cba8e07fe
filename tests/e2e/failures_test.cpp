// The real program when things go wrong on the way: the gateway stops in the middle of a
// session (the screen says so and keeps working, and recovers once it is back), and a document
// holding markup is shown as text everywhere it appears.
#include <gmock/gmock.h>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::HasSubstr;

TEST_F(EndToEndTest, AGatewayThatStopsMidSessionIsReportedAndTheScreenKeepsWorking) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    ASSERT_TRUE(page().shows(".follow-panel label", "Follow one value of correlationId"));
    auto stopped = harness().stop_gateway();
    ASSERT_TRUE(stopped) << stopped.error();

    // A rescan fails, says so, and the cached schemas stay on screen.
    ASSERT_TRUE(page().click(".topbar button.btn", "↻ Rescan", Match::Exact));
    ASSERT_TRUE(page().shows(".topbar .scan-state.stale", "refresh failed — showing cached"));
    EXPECT_THAT(or_error(page().attribute(".topbar .scan-state.stale", "title")), HasSubstr("127.0.0.1"));
    ASSERT_TRUE(page().click(kSetupTab));
    EXPECT_TRUE(page().shows(".key-panel .chip", "8 containers sampled"));

    // A follow while the gateway is away shows its failed lanes and breaks nothing.
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().type(kFollowInput, kDeclinedOrder + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "0 reached", Match::Exact));
    EXPECT_FALSE(page().has(".trace-track .lane.reached"));
    EXPECT_TRUE(page().shows(".trace-track .lane.failed .lane-note.error", "query failed: "));
    EXPECT_FALSE(page().has(".trace-panel .az-hint"));

    // Back on the same endpoint: the same screen follows and rescans again.
    auto restarted = harness().restart_gateway();
    ASSERT_TRUE(restarted) << restarted.error();
    ASSERT_TRUE(page().click(".follow-panel .follow-row button.btn-primary", "Follow →", Match::Exact));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "6 reached", Match::Exact));
    ASSERT_TRUE(page().click(".topbar button.btn", "↻ Rescan", Match::Exact));
    EXPECT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    EXPECT_TRUE(page().wait_gone(".topbar .scan-state.stale"));
}

// No img, b or script element may appear anywhere: the markup only ever arrives as text.
constexpr const char* kNoMarkupScript = "return document.querySelectorAll('img, b, script').length === 0;";

TEST_F(EndToEndTest, ADocumentHoldingMarkupIsShownAsText) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().type(kFollowInput, kMarkupOrder + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "7 reached", Match::Exact));
    ASSERT_TRUE(page().click(".lane .block[title='order.created']"));
    ASSERT_TRUE(page().shows(".doc-panel .doc-source", "orders/orders", Match::Exact));

    const auto json_text = page().text(".doc-panel .doc-json");
    ASSERT_TRUE(json_text) << json_text.error();
    const Json document = Json::parse(*json_text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << *json_text;
    EXPECT_EQ(document.value("giftMessage", ""), kGiftMessage);
    EXPECT_EQ(document.value("deliveryNote", ""), kDeliveryNote);
    EXPECT_THAT(*json_text, HasSubstr(kGiftMessage));
    const auto panel_elements = page().run("return document.querySelector('.doc-panel .doc-json').children.length;");
    EXPECT_EQ(panel_elements.value_or(nullptr), 0);
    EXPECT_EQ(page().run(kNoMarkupScript).value_or(nullptr), true);

    // Among the sampled values of the scan, in the error rules editor.
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().type(".rule-form .field-filter", "giftmessage"));
    ASSERT_TRUE(page().click(".field-list .field-option .field-option-name", "giftMessage", Match::Exact));
    EXPECT_TRUE(page().shows(".rule-observed .value-chip", kGiftMessage, Match::Exact));
    EXPECT_EQ(page().run(kNoMarkupScript).value_or(nullptr), true);
}

}  // namespace
}  // namespace larkspur::tests::e2e
