// The real program on an account whose documents carry bodies of 1.5 MiB that recur in both of
// its containers (five documents each, enough for a list of matches): the scan cache stays small, the proposed key is
// not the body, and with the body chosen as the key a fragment's match list, a picked value's lanes, the document panel
// and the way back all work, every value shown by its start.
#include <gmock/gmock.h>

#include "platform/text/text.hpp"
#include "test_support/payload_account.hpp"
#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

#include <filesystem>

namespace larkspur::tests::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The length, in characters, of the longest text among the elements that match arguments[0].
constexpr const char* kLongestTextScript = R"(
return Math.max(0, ...[...document.querySelectorAll(arguments[0])].map((e) => [...e.textContent].length));
)";

const test_support::PayloadAccountShape kShape{.documents = 5};

class PayloadAccount : public PayloadAccountTest {
 protected:
    PayloadAccount() : PayloadAccountTest(kShape) {}

    // The sizes of the scan cache files the program wrote.
    std::vector<std::uintmax_t> cache_sizes() {
        std::vector<std::uintmax_t> sizes;
        const auto scans = harness().home() / ".config" / "larkspur" / "scans";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(scans, error)) sizes.push_back(entry.file_size());
        return sizes;
    }

    std::size_t longest_text(const std::string& css) {
        return page().run(kLongestTextScript, Json::array({css})).value_or(Json(-1)).get<std::size_t>();
    }
};

TEST_F(PayloadAccount, BodiesOfMegabytesAreFollowedWithTheirStartShown) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    const auto sizes = cache_sizes();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_LT(sizes[0], 64u * 1024);

    // The body links both containers by name only; something else is proposed.
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().shows(".key-panel .chip", "2 containers sampled"));
    EXPECT_THAT(or_error(page().chosen_option(kKeySelect)), Not(StartsWith("body  ")));
    ASSERT_TRUE(page().click(kKeySelect + std::string(" option"), "body  —  2/2 containers"));

    // A fragment of every body: the suggestions and then the twenty values, each by its start.
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().shows(".follow-panel label", "Follow one value of body"));
    ASSERT_TRUE(page().type(kFollowInput, test_support::kPayloadFragment));
    ASSERT_TRUE(page().shows(".suggest-list .suggest-row", test_support::kPayloadFragment));
    EXPECT_LE(longest_text(".suggest-list .suggest-row"), platform::text::kShownTextScalars);
    ASSERT_TRUE(page().type(kFollowInput, kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .az-hint", "matches 5 different body values"));
    const auto rows = page().texts(".match-list .match-row .match-value");
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 5u);
    EXPECT_LE(longest_text(".match-list .match-row .match-value"), platform::text::kShownTextScalars);

    // The value picked is followed whole: both containers hold it.
    const std::string first = test_support::payload_text(0, kShape.payload_bytes);
    // The suggestions of the typed fragment still cover the list, as they do for every value
    // that is not one of them; the row is clicked through the page.
    EXPECT_EQ((*rows)[0], platform::text::shown_text(first));
    EXPECT_EQ(page().run("document.querySelector('.match-list .match-row').click(); return true;").value_or(nullptr),
              true);
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "2 reached", Match::Exact));
    EXPECT_EQ(or_error(page().text(".trace-panel .panel-head h3")), "body = " + platform::text::shown_text(first));
    EXPECT_LE(longest_text(".trace-track .lane-name, .trace-track .block-label, .recent-row .recent-chip"),
              platform::text::kShownTextScalars);

    // The document panel shows the whole document.
    ASSERT_TRUE(page().click(".lane.reached .block"));
    ASSERT_TRUE(page().shows(".doc-panel .doc-source", "bulk/"));
    const auto json_text = page().text(".doc-panel .doc-json");
    ASSERT_TRUE(json_text) << json_text.error();
    const Json document = Json::parse(*json_text, nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    EXPECT_TRUE(document.value("body", "") == first);

    ASSERT_TRUE(page().click(".topbar button.btn-back", "‹ Back", Match::Exact));
    ASSERT_TRUE(page().shows(".az-status", "Connected: " + kSignedInName));
    auto quit = harness().quit();
    EXPECT_TRUE(quit) << quit.error();
}

}  // namespace
}  // namespace larkspur::tests::e2e
