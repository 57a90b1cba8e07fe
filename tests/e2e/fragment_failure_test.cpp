// The real program following a value that no container holds exactly, on an account whose
// fragment search fails: refused as by a server without the case-blind CONTAINS, or stalled until
// it times out. The lanes say which containers could not be searched and why; the screen never
// claims that no document carries the value.
#include <gmock/gmock.h>

#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr const char* kNotes = ".trace-track .lane.failed .lane-note.error";
const std::string kNowhere = "no-order-like-this";

// The "lane-name: note" of every failed lane drawn, in screen order.
constexpr const char* kFailedLanesScript = R"(
return [...document.querySelectorAll('.trace-track .lane.failed')].map((lane) =>
  lane.querySelector('.lane-name').textContent + ': ' + lane.querySelector('.lane-note').textContent);
)";

std::vector<std::string> failed_lanes(Page& page) {
    std::vector<std::string> lanes;
    const auto found = page.run(kFailedLanesScript);
    if (!found || !found->is_array()) return {"(no lanes: " + (found ? found->dump() : found.error()) + ")"};
    for (const auto& lane : *found) lanes.push_back(lane.get<std::string>());
    return lanes;
}

class RefusedFragmentSearch : public EndToEndTest {
 protected:
    HarnessOptions options() const override { return {.gateway_faults = {"refuse-ignore-case-contains"}}; }
};

TEST_F(RefusedFragmentSearch, EveryContainerShowsTheRefusalInsteadOfNothingFound) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().type(kFollowInput, kNowhere + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "0 reached", Match::Exact));

    EXPECT_FALSE(page().has(".trace-panel .az-hint"));
    EXPECT_FALSE(page().has(".trace-track .lane.awaiting"));
    EXPECT_FALSE(page().has(".trace-panel .panel-head .chip", "awaiting"));
    const auto notes = page().texts(kNotes);
    ASSERT_TRUE(notes) << notes.error();
    EXPECT_THAT(*notes, SizeIs(7));
    EXPECT_THAT(*notes, Each(StartsWith("query failed: fragment search: query_items item: HTTP 400 BadRequest: ")));
    EXPECT_THAT(*notes, Each(HasSubstr("The CONTAINS function requires 2 argument(s).")));
    EXPECT_TRUE(page().shows(".trace-panel .off-path", "messaging/templates"));
}

class StalledFragmentSearch : public EndToEndTest {
 protected:
    HarnessOptions options() const override { return {.gateway_faults = {"stall-fragment-queries"}}; }
};

// The first fragment query (of the first container in scan order) stalls until the program's
// stall limit ends it; the pass then sends no further query.
TEST_F(StalledFragmentSearch, TheTimedOutQueryAndTheContainersLeftUnsearchedAreFailedLanes) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().type(kFollowInput, kNowhere + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "0 reached", Match::Exact));

    EXPECT_FALSE(page().has(".trace-panel .az-hint"));
    EXPECT_FALSE(page().has(".trace-track .lane.awaiting"));
    const std::vector<std::string> lanes = failed_lanes(page());
    ASSERT_THAT(lanes, SizeIs(7));
    const std::string first = "fulfilment/inventory-reservations";
    std::size_t not_queried = 0;
    for (const std::string& lane : lanes) {
        if (lane.starts_with(first + ": ")) {
            EXPECT_THAT(lane, HasSubstr(": query failed: fragment search: query_items item: request failed: "
                                        "Timeout was reached"));
        } else {
            EXPECT_THAT(lane, HasSubstr(": query failed: fragment search: not queried: the account stopped answering "
                                        "(the query of " +
                                        first + " timed out)"));
            ++not_queried;
        }
    }
    EXPECT_EQ(not_queried, 6u) << ::testing::PrintToString(lanes);
}

}  // namespace
}  // namespace larkspur::tests::e2e
