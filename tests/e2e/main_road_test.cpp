// The main road through the real program: Welcome, the demo account's own window, the scan and
// its preselected choices, a value found by type-ahead and followed, the lanes, a document and
// its copy, an error rule, lanes by status, and back to Welcome.
#include <gmock/gmock.h>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The class of the block labelled arguments[1] in the lane named arguments[0], and the colour
// its label is drawn in.
constexpr const char* kBlockScript = R"(
const [laneName, label] = arguments;
for (const lane of document.querySelectorAll('.trace-track .lane')) {
  if (lane.querySelector('.lane-name').textContent !== laneName) continue;
  for (const block of lane.querySelectorAll('.block')) {
    const shown = block.querySelector('.block-label');
    if (shown.textContent === label) return [block.className, getComputedStyle(shown).color];
  }
}
return null;
)";
// The dark theme's red.
constexpr const char* kRed = "rgb(255, 125, 125)";

TEST_F(EndToEndTest, MainRoadFromWelcomeThroughATraceAndBack) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());

    // The scan ends with the key, the order and the step label chosen from the analysis.
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().shows(".key-panel .chip", "8 containers sampled"));
    const std::string grid = ".key-panel .role-grid .az-field";
    EXPECT_EQ(or_error(page().chosen_option(grid + ":nth-child(1) select")),
              "correlationId  —  7/8 containers, values match");
    // A first opening, without a cached scan: the order starts on the write time.
    EXPECT_THAT(or_error(page().chosen_option(grid + ":nth-child(2) select")), HasSubstr("_ts  —  "));
    EXPECT_EQ(or_error(page().chosen_option(grid + ":nth-child(3) select")), "Cosmos container (default)");
    EXPECT_THAT(or_error(page().chosen_option(grid + ":nth-child(4) select")), HasSubstr("event  —  "));
    EXPECT_TRUE(page().shows(".key-summary .evidence .chip", "present in 7 containers"));

    // Part of a value, a suggestion picked: it is followed at once.
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().shows(".follow-panel label", "Follow one value of correlationId"));
    ASSERT_TRUE(page().type(kFollowInput, "0103"));
    ASSERT_TRUE(page().click(".suggest-list .suggest-row", kDeclinedOrder, Match::Exact));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head h3", "correlationId = " + kDeclinedOrder, Match::Exact));

    EXPECT_EQ(or_error(page().texts(".trace-panel .panel-head .chip")),
              (std::vector<std::string>{"6 reached", "1 awaiting", "13 documents"}));
    const auto lanes = page().run(kLanesScript);
    ASSERT_TRUE(lanes) << lanes.error();
    EXPECT_THAT(lanes->get<std::vector<std::string>>(),
                UnorderedElementsAre("orders/orders: reached", "orders/payments: reached",
                                     "fulfilment/inventory-reservations: reached", "messaging/audit-log: reached",
                                     "messaging/email-outbox: reached", "messaging/notifications: reached",
                                     "fulfilment/shipments: awaiting"));
    EXPECT_EQ(or_error(page().text(".lane.awaiting .lane-note")), "awaiting — no document with this value");
    EXPECT_EQ(or_error(page().text(".trace-panel .off-path")),
              "Not on this key's path — correlationId does not exist in: messaging/templates");

    // A block opens its document, which copies to the clipboard.
    ASSERT_TRUE(page().click(".lane.reached .block[title='payment.declined']"));
    ASSERT_TRUE(page().shows(".doc-panel .doc-head h3", "payment.declined", Match::Exact));
    EXPECT_EQ(or_error(page().text(".doc-panel .doc-source")), "orders/payments");
    EXPECT_THAT(or_error(page().attribute(".lane .block[title='payment.declined']", "class")), HasSubstr("selected"));
    const auto json_text = page().text(".doc-panel .doc-json");
    ASSERT_TRUE(json_text) << json_text.error();
    const Json document = Json::parse(*json_text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << *json_text;
    EXPECT_EQ(document.value("correlationId", ""), kDeclinedOrder);
    EXPECT_EQ(document.value("event", ""), "payment.declined");
    ASSERT_TRUE(page().click(".doc-panel .doc-copy", "copy", Match::Exact));
    ASSERT_TRUE(page().shows(".doc-panel .doc-copy.done", "copied", Match::Exact));
    EXPECT_EQ(or_error(harness().clipboard_text()), *json_text);

    // An error rule on Setup: the declined payment turns red on the way back.
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().type(".rule-form .field-filter", "status"));
    ASSERT_TRUE(page().click(".field-list .field-option .field-option-name", "status", Match::Exact));
    ASSERT_TRUE(page().shows(".rule-form label", "Means failure when status equals", Match::Exact));
    ASSERT_TRUE(page().type(".rule-form input[placeholder='e.g. 3']", "failed"));
    ASSERT_TRUE(page().click(".rule-form button.btn", "Add rule", Match::Exact));
    ASSERT_TRUE(page().shows(".rule-list .rule-chip", "status = failed"));
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().shows(".trace-panel .chip.bad", "2 errored", Match::Exact));
    const auto declined = page().run(kBlockScript, Json::array({"orders/payments", "payment.declined"}));
    EXPECT_EQ(declined.value_or(nullptr), Json::array({"block errored selected", kRed}));
    const auto requested = page().run(kBlockScript, Json::array({"orders/payments", "payment.requested"}));
    ASSERT_TRUE(requested && requested->is_array()) << requested.value_or(nullptr).dump();
    EXPECT_EQ((*requested)[0], "block");
    EXPECT_NE((*requested)[1], kRed);
    // The document panel stayed open across the tabs.
    EXPECT_TRUE(page().shows(".doc-panel .doc-head h3", "payment.declined", Match::Exact));

    // One lane per status value.
    ASSERT_TRUE(page().click(".rows-pick select option", "status", Match::Exact));
    ASSERT_TRUE(page().shows(".trace-track .lane .lane-name", "failed", Match::Exact));
    // The sampled status values that no document of this flow carries stay as awaiting lanes.
    const auto status_lanes = page().run(kLanesScript);
    ASSERT_TRUE(status_lanes) << status_lanes.error();
    EXPECT_THAT(status_lanes->get<std::vector<std::string>>(),
                UnorderedElementsAre("cancelled: reached", "completed: reached", "failed: reached", "pending: reached",
                                     "retrying: awaiting"));
    EXPECT_EQ(or_error(page().chosen_option(".rows-pick select")), "status");

    // Back: this window shows Welcome again, signed in, with the account among the recent ones.
    ASSERT_TRUE(page().click(".topbar button.btn-back", "‹ Back", Match::Exact));
    ASSERT_TRUE(page().shows(".az-status", "Connected: " + kSignedInName));
    EXPECT_TRUE(page().shows(".profile-item .profile-label", kAccountName, Match::Exact));
    EXPECT_THAT(harness().window_titles().value_or(std::vector<std::string>{}),
                Contains("larkspur 0.1.14 — " + kAccountName));

    // Opened again from the recent list: with the scan cached, the order starts on the
    // domain's own time field.
    const auto this_window = page().driver().current_window();
    ASSERT_TRUE(this_window) << this_window.error();
    ASSERT_TRUE(page().click(".profile-item .btn-open", "Open →"));
    const auto reopened = page().switch_to_new_window({m_welcome_window, *this_window});
    ASSERT_TRUE(reopened) << reopened.error();
    ASSERT_TRUE(page().click(kSetupTab));
    EXPECT_THAT(or_error(page().chosen_option(grid + ":nth-child(2) select")), HasSubstr("timestamp  —  "));

    auto quit = harness().quit();
    EXPECT_TRUE(quit) << quit.error();
}

}  // namespace
}  // namespace larkspur::tests::e2e
