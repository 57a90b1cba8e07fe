// The trace run and the whole follow against our gateway over real HTTPS.
#include "services/trace/run.hpp"

#include "services/trace/gateway_fixture.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::trace {
namespace {

using testing::ShopAccount;

std::vector<std::string> lane_names(const TraceResult& result) {
    std::vector<std::string> names;
    for (const Lane& lane : result.lanes) names.push_back(lane.name);
    return names;
}

std::vector<std::string> event_ids(const Lane& lane) {
    std::vector<std::string> ids;
    for (const TraceEvent& event : lane.events) ids.push_back(event.id);
    return ids;
}

class Follow : public ShopAccount {
 protected:
    // Requests the gateway received for one exact pass of `value`.
    std::uint64_t requests_of_one_pass(const std::string& value) {
        auto client = cosmos::make_client(m_gateway->endpoint());
        EXPECT_TRUE(client) << client.error();
        m_gateway->reset_counters();
        (void)run_trace(setup(value), *client, m_containers, false);
        return m_gateway->counters().requests;
    }

    TraceResult follow(const std::string& value) {
        m_gateway->reset_counters();
        return follow_value(m_gateway->endpoint(), m_containers, setup(value));
    }
};

TEST_F(Follow, ExactPassMakesLanesInLaneOrder) {
    const TraceResult result = follow("abc-123");
    const std::uint64_t requests = m_gateway->counters().requests;

    // payments' first document is earlier than orders'; the missing container failed; audit has
    // no key field; the path without "/" has no lane.
    EXPECT_EQ(lane_names(result),
              (std::vector<std::string>{"shop/payments", "shop/orders", "shop/ghost", "shop/audit"}));
    const Lane& payments = result.lanes[0];
    EXPECT_EQ(payments.state, LaneState::Reached);
    EXPECT_EQ(payments.field, "corr.id");
    EXPECT_EQ(event_ids(payments), (std::vector<std::string>{"shop/payments#0"}));
    const Lane& orders = result.lanes[1];
    EXPECT_EQ(orders.state, LaneState::Reached);
    EXPECT_EQ(orders.field, "CorrelationId");
    ASSERT_EQ(orders.events.size(), 2u);
    EXPECT_EQ(orders.events[0].label, "o3");  // sorted by time
    EXPECT_EQ(orders.events[1].label, "o1");
    EXPECT_EQ(orders.events[0].time_text, "01-17 10:00:02.000");
    EXPECT_TRUE(orders.events[0].doc->contains("_rid"));  // the document is kept whole
    const Lane& ghost = result.lanes[2];
    EXPECT_EQ(ghost.state, LaneState::Failed);
    EXPECT_EQ(ghost.field, "CorrelationId");
    ASSERT_TRUE(ghost.error);
    EXPECT_EQ(ghost.error->rfind("container_client: ", 0), 0u) << *ghost.error;
    EXPECT_TRUE(ghost.events.empty());
    const Lane& audit = result.lanes[3];
    EXPECT_EQ(audit.state, LaneState::OffPath);
    EXPECT_EQ(audit.field, std::nullopt);
    EXPECT_EQ(audit.error, std::nullopt);

    EXPECT_EQ(result.total, 3u);
    EXPECT_EQ(result.matches, (std::vector<ValueMatch>{{"abc-123", 3}}));
    ASSERT_TRUE(result.time_range);
    EXPECT_EQ(result.time_range->t_max - result.time_range->t_min, 4000);
    EXPECT_EQ(result.value, "abc-123");
    EXPECT_EQ(result.key_name, "CorrelationId");
    EXPECT_FALSE(result.fragment);
    // Found on the exact pass despite the failed container: no fragment pass.
    EXPECT_EQ(requests, requests_of_one_pass("abc-123"));
}

TEST_F(Follow, NumberValueFindsTextAndNumberKeys) {
    const TraceResult result = follow("42");
    ASSERT_EQ(result.lanes[0].name, "shop/orders");
    std::vector<std::string> labels;
    for (const TraceEvent& event : result.lanes[0].events) labels.push_back(event.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"o5", "o6"}));
    EXPECT_EQ(result.matches, (std::vector<ValueMatch>{{"42", 2}}));
    EXPECT_EQ(follow(" 42").total, 0u);  // a text with a space is no number, and matches nothing
}

TEST_F(Follow, FragmentPassReplacesAnEmptyExactPass) {
    const TraceResult result = follow("C-12");
    const std::uint64_t requests = m_gateway->counters().requests;
    EXPECT_EQ(test_support::line_count(m_az.log()), 1u) << "one client, one token, for both passes";
    EXPECT_EQ(requests, 2 * requests_of_one_pass("C-12"));
    EXPECT_TRUE(result.fragment);
    EXPECT_EQ(result.value, "C-12");
    EXPECT_EQ(result.total, 4u);
    EXPECT_EQ(result.matches, (std::vector<ValueMatch>{{"abc-123", 3}, {"ABC-123-x", 1}}));
}

TEST_F(Follow, FragmentSearchFindsOnlyStringKeys) {
    const TraceResult result = follow("424");  // o7's key is the number 4242, o8's the text
    EXPECT_TRUE(result.fragment);
    ASSERT_EQ(result.total, 1u);
    EXPECT_EQ(result.lanes[0].events[0].label, "o8");
}

TEST_F(Follow, EmptyFragmentPassKeepsTheExactResult) {
    const TraceResult result = follow("nothing-like-this");
    const std::uint64_t requests = m_gateway->counters().requests;
    EXPECT_EQ(requests, 2 * requests_of_one_pass("nothing-like-this"));
    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 0u);
    EXPECT_TRUE(result.matches.empty());
    EXPECT_EQ(result.time_range, std::nullopt);
    std::vector<LaneState> states;
    for (const Lane& lane : result.lanes) states.push_back(lane.state);
    EXPECT_EQ(states, (std::vector<LaneState>{LaneState::Awaiting, LaneState::Awaiting, LaneState::Failed,
                                              LaneState::OffPath}));
    EXPECT_EQ(lane_names(result),
              (std::vector<std::string>{"shop/orders", "shop/payments", "shop/ghost", "shop/audit"}));
}

TEST_F(Follow, FailedQueriesLeaveNothingFoundAndTheFragmentPassRuns) {
    m_gateway->set_faults({.fail_page = 1});
    const TraceResult result = follow("abc-123");
    const std::uint64_t requests = m_gateway->counters().requests;
    EXPECT_EQ(requests, 2 * requests_of_one_pass("abc-123"));
    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 0u);
    std::vector<LaneState> states;
    for (const Lane& lane : result.lanes) states.push_back(lane.state);
    EXPECT_EQ(states,
              (std::vector<LaneState>{LaneState::Failed, LaneState::Failed, LaneState::Failed, LaneState::OffPath}));
    // Failed lanes sort by name; each keeps its own error text.
    EXPECT_EQ(lane_names(result),
              (std::vector<std::string>{"shop/ghost", "shop/orders", "shop/payments", "shop/audit"}));
    ASSERT_TRUE(result.lanes[1].error);
    EXPECT_EQ(result.lanes[1].error->rfind("query_items item: ", 0), 0u) << *result.lanes[1].error;
    EXPECT_NE(result.lanes[1].error->find("500"), std::string::npos) << *result.lanes[1].error;
}

TEST_F(Follow, ADeepDocumentFailsOnlyItsOwnLane) {
    // 300 levels: deeper than a page may nest, shallow enough for the gateway's own JSON values.
    Json deep = 1;
    for (int level = 0; level < 300; ++level) deep = Json::array({std::move(deep)});
    Json document = testing::order("d1", "abc-123", "2024-01-17T10:00:03Z");
    document["v"] = std::move(deep);
    testing::account::write_container(m_data, "shop", "deep", Json::array({std::move(document)}));
    m_gateway = testing::account::start_test_gateway(m_data);
    TraceSetupChoice choice = setup("abc-123");
    choice.key.entries.push_back(entry("shop/deep", "CorrelationId"));

    const TraceResult result = follow_value(m_gateway->endpoint(), {"shop/orders", "shop/deep"}, choice);
    EXPECT_EQ(lane_names(result), (std::vector<std::string>{"shop/orders", "shop/deep"}));
    EXPECT_EQ(result.lanes[0].state, LaneState::Reached);
    EXPECT_EQ(result.lanes[0].events.size(), 2u);
    EXPECT_EQ(result.lanes[1].state, LaneState::Failed);
    EXPECT_EQ(result.lanes[1].error, "query_items item: the response (HTTP 200) is nested more than 256 levels deep");
    EXPECT_FALSE(result.fragment);
}

TEST_F(Follow, BlankValueRunsNoFragmentPass) {
    const TraceResult result = follow("  \t ");
    const std::uint64_t requests = m_gateway->counters().requests;
    EXPECT_EQ(requests, requests_of_one_pass("  \t "));
    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 0u);
}

TEST_F(Follow, AContainerGivesAtMost200Documents) {
    const TraceResult result = follow("many");
    ASSERT_EQ(result.lanes[0].name, "shop/payments");
    EXPECT_EQ(result.lanes[0].events.size(), 200u);
    EXPECT_EQ(result.total, 200u);
    EXPECT_EQ(result.time_range, std::nullopt);  // these documents have no ts
    EXPECT_EQ(result.lanes[0].events.back().id, "shop/payments#199");
}

TEST_F(Follow, PathListedTwiceGetsTwoLanes) {
    auto client = cosmos::make_client(m_gateway->endpoint());
    ASSERT_TRUE(client) << client.error();
    const TraceResult result = run_trace(setup("abc-123"), *client, {"shop/orders", "shop/orders"}, false);
    EXPECT_EQ(lane_names(result), (std::vector<std::string>{"shop/orders", "shop/orders"}));
    EXPECT_EQ(result.total, 4u);
    EXPECT_EQ(result.matches, (std::vector<ValueMatch>{{"abc-123", 4}}));
}

TEST_F(Follow, UnusableEndpointFailsEveryContainerWithoutARequest) {
    m_gateway->reset_counters();
    const TraceResult result = follow_value("", m_containers, setup("abc-123"));
    EXPECT_EQ(m_gateway->counters().requests, 0u);
    ASSERT_EQ(result.lanes.size(), m_containers.size());
    for (std::size_t i = 0; i < m_containers.size(); ++i) {
        const Lane& lane = result.lanes[i];
        EXPECT_EQ(lane.name, m_containers[i]);  // in the given order, unsorted, even without "/"
        EXPECT_EQ(lane.state, LaneState::Failed);
        EXPECT_EQ(lane.field, std::nullopt);
        EXPECT_TRUE(lane.events.empty());
    }
    EXPECT_EQ(result.total, 0u);
    EXPECT_TRUE(result.matches.empty());
    EXPECT_EQ(result.time_range, std::nullopt);
    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.value, "abc-123");
    EXPECT_EQ(result.key_name, "CorrelationId");
    ASSERT_TRUE(result.lanes[0].error);
    EXPECT_EQ(result.lanes[0].error->rfind("invalid Cosmos endpoint : ", 0), 0u) << *result.lanes[0].error;
    EXPECT_EQ(result.lanes[4].error, result.lanes[0].error);
}

TEST_F(Follow, SignInWithoutATokenFailsEveryContainer) {
    m_az.answer("account-get-access-token", "", "ERROR: Please run 'az login'.\n", 1);
    const TraceResult result = follow("abc-123");
    EXPECT_EQ(m_gateway->counters().requests, 0u);
    ASSERT_EQ(result.lanes.size(), m_containers.size());
    ASSERT_TRUE(result.lanes[0].error);
    EXPECT_EQ(result.lanes[0].error->rfind("failed to build credential: ", 0), 0u) << *result.lanes[0].error;
}

TEST(FailedLanes, CopyTheErrorIntoOneLanePerPath) {
    const std::vector<Lane> lanes = failed_lanes({"b/x", "a/y"}, "boom");
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0],
              (Lane{.name = "b/x", .events = {}, .field = std::nullopt, .error = "boom", .state = LaneState::Failed}));
    EXPECT_EQ(lanes[1].name, "a/y");
}

TEST(SplitContainerPath, SplitsAtTheFirstSlash) {
    EXPECT_EQ(split_container_path("db/c/d"), (ContainerName{.database = "db", .container = "c/d"}));
    EXPECT_EQ(split_container_path("db/"), (ContainerName{.database = "db", .container = ""}));
    EXPECT_EQ(split_container_path("nodb"), std::nullopt);
}

}  // namespace
}  // namespace larkspur::services::trace
