// A follow whose exact pass finds nothing and whose fragment search fails, against our gateway
// over real HTTPS: refused as by a server without the case-blind CONTAINS, or timed out. The
// containers it could not search are failed lanes saying so, never awaiting ones.
#include "services/trace/run.hpp"

#include "services/trace/gateway_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace larkspur::services::trace {
namespace {

using namespace std::chrono_literals;
using testing::ShopAccount;

struct LaneSummary {
    std::string name;
    LaneState state = LaneState::Awaiting;
    std::optional<std::string> error;
    bool operator==(const LaneSummary&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LaneSummary& lane) {
    return out << lane.name << " " << static_cast<int>(lane.state) << " " << lane.error.value_or("(no error)");
}

std::vector<LaneSummary> summary(const TraceResult& result) {
    std::vector<LaneSummary> lanes;
    for (const Lane& lane : result.lanes) lanes.push_back({lane.name, lane.state, lane.error});
    return lanes;
}

const Lane& lane_named(const TraceResult& result, const std::string& name) {
    for (const Lane& lane : result.lanes) {
        if (lane.name == name) return lane;
    }
    throw std::runtime_error("no lane " + name);
}

class FragmentFailure : public ShopAccount {
 protected:
    TraceResult follow(const std::string& value, const cosmos::ClientSettings& settings = {}) {
        m_gateway->reset_counters();
        return follow_value(m_gateway->endpoint(), m_containers, setup(value), settings);
    }
};

TEST_F(FragmentFailure, ARefusedFragmentSearchFailsTheLanesItCouldNotSearch) {
    m_gateway->set_faults({.refuse_ignore_case_contains = true});
    const TraceResult result = follow("nothing-like-this");

    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 0u);
    EXPECT_TRUE(result.matches.empty());
    EXPECT_EQ(result.value, "nothing-like-this");
    // Failed lanes by name: ghost keeps the failure of its exact query, the others carry the
    // fragment search's refusal; audit is off the key's path.
    ASSERT_EQ(result.lanes.size(), 4u);
    EXPECT_EQ(result.lanes[0].name, "shop/ghost");
    ASSERT_TRUE(result.lanes[0].error);
    EXPECT_TRUE(result.lanes[0].error->starts_with("container_client: ")) << *result.lanes[0].error;
    for (const char* name : {"shop/orders", "shop/payments"}) {
        const Lane& lane = lane_named(result, name);
        EXPECT_EQ(lane.state, LaneState::Failed) << name;
        ASSERT_TRUE(lane.error) << name;
        EXPECT_TRUE(lane.error->starts_with("fragment search: query_items item: HTTP 400 BadRequest: ")) << *lane.error;
        EXPECT_NE(lane.error->find("The CONTAINS function requires 2 argument(s)."), std::string::npos) << *lane.error;
        EXPECT_TRUE(lane.events.empty()) << name;
    }
    EXPECT_EQ(lane_named(result, "shop/payments").field, "corr.id");
    EXPECT_EQ(result.lanes[1].name, "shop/orders");
    EXPECT_EQ(result.lanes[2].name, "shop/payments");
    EXPECT_EQ(result.lanes[3].state, LaneState::OffPath);
}

TEST_F(FragmentFailure, TheExactPassAndAFragmentSearchThatFoundDocumentsStayAsTheyWere) {
    // Found in part: the fragment result as it came, its failed lane (the missing container)
    // with its own error text.
    const TraceResult fragment = follow("C-12");
    EXPECT_TRUE(fragment.fragment);
    EXPECT_EQ(fragment.total, 4u);
    EXPECT_EQ(lane_named(fragment, "shop/ghost").state, LaneState::Failed);
    EXPECT_TRUE(lane_named(fragment, "shop/ghost").error->starts_with("container_client: "));

    // Found exactly: no CONTAINS is sent, so neither fault changes anything.
    const TraceResult exact = follow("abc-123");
    EXPECT_EQ(exact.total, 3u);
    m_gateway->set_faults({.refuse_ignore_case_contains = true});
    EXPECT_EQ(follow("abc-123"), exact);
    m_gateway->set_faults({.stall_fragment_queries = true});
    EXPECT_EQ(follow("abc-123", {.http = {.stall_time = 1s}, .request_timeout = 10min}), exact);
}

TEST_F(FragmentFailure, AFragmentQueryThatTimedOutFailsItsLaneAndTheOnesNotQueriedAfterIt) {
    // The request's own limit is far longer than the case takes: only the stall limit ends it.
    m_gateway->set_faults({.stall_fragment_queries = true});
    const TraceResult result = follow("nothing-like-this", {.http = {.stall_time = 1s}, .request_timeout = 10min});

    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 0u);
    const Lane& orders = lane_named(result, "shop/orders");
    EXPECT_EQ(orders.state, LaneState::Failed);
    ASSERT_TRUE(orders.error);
    EXPECT_TRUE(orders.error->starts_with("fragment search: query_items item: request failed: Timeout was reached"))
        << *orders.error;
    const Lane& payments = lane_named(result, "shop/payments");
    EXPECT_EQ(payments.state, LaneState::Failed);
    EXPECT_EQ(payments.error, fragment_failed_text(not_queried_text("shop/orders")));
    EXPECT_EQ(payments.field, "corr.id");
    const Lane& ghost = lane_named(result, "shop/ghost");
    ASSERT_TRUE(ghost.error);
    EXPECT_TRUE(ghost.error->starts_with("container_client: ")) << "the exact query's own failure: " << *ghost.error;
    EXPECT_EQ(lane_named(result, "shop/audit").state, LaneState::OffPath);
}

Lane lane(std::string name, LaneState state, std::optional<std::string> error = std::nullopt) {
    return {.name = std::move(name), .field = "id", .error = std::move(error), .state = state};
}

TEST(WithFragmentFailures, FailsOnlyTheAwaitingLanesWhoseFragmentQueryFailed) {
    const TraceResult exact{.value = "v",
                            .key_name = "k",
                            .lanes = {lane("db/a", LaneState::Awaiting), lane("db/b", LaneState::Awaiting),
                                      lane("db/c", LaneState::Awaiting), lane("db/d", LaneState::Failed, "HTTP 404"),
                                      lane("db/e", LaneState::OffPath)}};
    const struct {
        const char* what;
        std::vector<Lane> fragment_lanes;
        std::vector<LaneSummary> expected;
    } cases[] = {
        {"every fragment query ran",
         {lane("db/a", LaneState::Awaiting), lane("db/b", LaneState::Awaiting), lane("db/c", LaneState::Awaiting),
          lane("db/d", LaneState::Failed, "HTTP 404"), lane("db/e", LaneState::OffPath)},
         {{"db/a", LaneState::Awaiting, {}},
          {"db/b", LaneState::Awaiting, {}},
          {"db/c", LaneState::Awaiting, {}},
          {"db/d", LaneState::Failed, "HTTP 404"},
          {"db/e", LaneState::OffPath, {}}}},
        {"one failed, as the lane order sorts it",
         {lane("db/a", LaneState::Awaiting), lane("db/c", LaneState::Awaiting), lane("db/b", LaneState::Failed, "429"),
          lane("db/d", LaneState::Failed, "HTTP 404"), lane("db/e", LaneState::OffPath)},
         {{"db/a", LaneState::Awaiting, {}},
          {"db/c", LaneState::Awaiting, {}},
          {"db/b", LaneState::Failed, "fragment search: 429"},
          {"db/d", LaneState::Failed, "HTTP 404"},
          {"db/e", LaneState::OffPath, {}}}},
        {"all failed, the exact failure kept",
         {lane("db/a", LaneState::Failed, "400"), lane("db/b", LaneState::Failed, "400"),
          lane("db/c", LaneState::Failed, "400"), lane("db/d", LaneState::Failed, "HTTP 404"),
          lane("db/e", LaneState::OffPath)},
         {{"db/a", LaneState::Failed, "fragment search: 400"},
          {"db/b", LaneState::Failed, "fragment search: 400"},
          {"db/c", LaneState::Failed, "fragment search: 400"},
          {"db/d", LaneState::Failed, "HTTP 404"},
          {"db/e", LaneState::OffPath, {}}}},
        {"a failure without a text",
         {lane("db/c", LaneState::Failed)},
         {{"db/a", LaneState::Awaiting, {}},
          {"db/b", LaneState::Awaiting, {}},
          {"db/c", LaneState::Failed, "fragment search: "},
          {"db/d", LaneState::Failed, "HTTP 404"},
          {"db/e", LaneState::OffPath, {}}}},
    };
    for (const auto& c : cases) {
        TraceResult fragment = exact;
        fragment.fragment = true;
        fragment.lanes = c.fragment_lanes;
        const TraceResult merged = with_fragment_failures(exact, fragment);
        EXPECT_EQ(summary(merged), c.expected) << c.what;
        EXPECT_FALSE(merged.fragment) << c.what;
        EXPECT_EQ(merged.value, "v") << c.what;
        for (const Lane& lane : merged.lanes) EXPECT_EQ(lane.field, "id") << c.what;
    }
}

TEST(WithFragmentFailures, APathListedTwiceTakesEachFailureOnce) {
    const TraceResult exact{.lanes = {lane("db/a", LaneState::Awaiting), lane("db/a", LaneState::Awaiting)}};
    const TraceResult fragment{.lanes = {lane("db/a", LaneState::Awaiting), lane("db/a", LaneState::Failed, "503")}};
    EXPECT_EQ(summary(with_fragment_failures(exact, fragment)),
              (std::vector<LaneSummary>{{"db/a", LaneState::Awaiting, {}},
                                        {"db/a", LaneState::Failed, "fragment search: 503"}}));
}

TEST(FragmentFailedText, NamesTheFragmentSearch) {
    EXPECT_EQ(fragment_failed_text("HTTP 400 BadRequest"), "fragment search: HTTP 400 BadRequest");
}

}  // namespace
}  // namespace larkspur::services::trace
