// Log records whose member names hold full stops ("trace.id" as one name) beside records that
// nest the same fields, in the real program: the key proposed from them, a value suggested and
// followed into every container, blocks timed and labelled by flat names, an error rule and
// lanes by a flat rows field.
#include <gmock/gmock.h>

#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

const std::string kDeclined = "0af7651916cd43dd8448eb211c80319c";

// Per lane, "lane-name: label @ time, ..." of its blocks in screen order.
constexpr const char* kBlocksScript = R"(
return [...document.querySelectorAll('.trace-track .lane')].map((lane) =>
  lane.querySelector('.lane-name').textContent + ': ' + [...lane.querySelectorAll('.block')].map((block) =>
    block.querySelector('.block-label').textContent + ' @ ' +
    (block.querySelector('.block-time') ? block.querySelector('.block-time').textContent : '')).join(', '));
)";

class FlatMemberNamesTest : public EndToEndTest {
 protected:
    HarnessOptions options() const override {
        return {.data = std::filesystem::path(LARKSPUR_SOURCE_DIR) / "tests" / "fixtures" / "telemetry"};
    }
};

TEST_F(FlatMemberNamesTest, AKeyWrittenWithAFullStopIsFollowedThroughFlatAndNestedRecords) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());

    // The key is proposed with the values it shares; the order is set to the flat time field.
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().shows(".key-panel .chip", "3 containers sampled"));
    const std::string grid = ".key-panel .role-grid .az-field";
    EXPECT_EQ(or_error(page().chosen_option(grid + ":nth-child(1) select")),
              "trace.id  \u2014  3/3 containers, values match");
    EXPECT_TRUE(page().shows(".key-summary .evidence .chip", "3 values seen in more than one container"));
    ASSERT_TRUE(page().click(grid + ":nth-child(2) select option", "event.created  \u2014  "));
    EXPECT_THAT(or_error(page().chosen_option(grid + ":nth-child(2) select")), HasSubstr("event.created  \u2014  "));
    EXPECT_THAT(or_error(page().chosen_option(grid + ":nth-child(4) select")), HasSubstr("event.action  \u2014  "));

    // A suggested value, followed: the flat and the nested containers are all reached.
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().shows(".follow-panel label", "Follow one value of trace.id"));
    ASSERT_TRUE(page().type(kFollowInput, "0af7"));
    ASSERT_TRUE(page().click(".suggest-list .suggest-row", kDeclined, Match::Exact));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head h3", "trace.id = " + kDeclined, Match::Exact));
    EXPECT_EQ(or_error(page().texts(".trace-panel .panel-head .chip")),
              (std::vector<std::string>{"3 reached", "5 documents"}));
    const auto blocks = page().run(kBlocksScript);
    ASSERT_TRUE(blocks) << blocks.error();
    EXPECT_THAT(blocks->get<std::vector<std::string>>(),
                UnorderedElementsAre(
                    "observability/edge: request-received @ 03-02 08:05:00.010, response-sent @ 03-02 08:05:03.900",
                    "observability/checkout: cart-priced @ 03-02 08:05:00.700, payment-declined @ 03-02 08:05:03.100",
                    "observability/ledger: entry-voided @ 03-02 08:05:03.300"));

    // An error rule on the flat level field marks the declined payment.
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().type(".rule-form .field-filter", "log.level"));
    ASSERT_TRUE(page().click(".field-list .field-option .field-option-name", "log.level", Match::Exact));
    ASSERT_TRUE(page().shows(".rule-form label", "Means failure when log.level equals", Match::Exact));
    ASSERT_TRUE(page().type(".rule-form input[placeholder='e.g. 3']", "error"));
    ASSERT_TRUE(page().click(".rule-form button.btn", "Add rule", Match::Exact));
    ASSERT_TRUE(page().shows(".rule-list .rule-chip", "log.level = error"));
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().shows(".trace-panel .chip.bad", "1 errored", Match::Exact));
    EXPECT_THAT(or_error(page().attribute(".lane .block[title='payment-declined']", "class")), HasSubstr("errored"));

    // One lane per level, read from the flat and the nested records alike.
    ASSERT_TRUE(page().click(".rows-pick select option", "log.level", Match::Exact));
    ASSERT_TRUE(page().shows(".trace-track .lane .lane-name", "warn", Match::Exact));
    const auto lanes = page().run(kLanesScript);
    ASSERT_TRUE(lanes) << lanes.error();
    EXPECT_THAT(lanes->get<std::vector<std::string>>(),
                UnorderedElementsAre("error: reached", "info: reached", "warn: reached"));

    auto quit = harness().quit();
    EXPECT_TRUE(quit) << quit.error();
}

}  // namespace
}  // namespace larkspur::tests::e2e
