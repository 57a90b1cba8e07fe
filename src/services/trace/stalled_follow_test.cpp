// A follow against our gateway playing an endpoint that stopped answering (every answer
// trickled, or stalled mid-body), through the real client with a short stall limit: each pass
// sends one request that stalls and no more, the lanes keep their own error texts, the lanes
// reached before the stall keep their documents. The suggestions stop as a pass does.
#include "services/trace/run.hpp"

#include "services/trace/gateway_fixture.hpp"
#include "services/trace/suggest.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::trace {
namespace {

using namespace std::chrono_literals;
using testing::ShopAccount;
namespace gateway = tools::cosmos_gateway;

const std::string kTimedOut = "container_client: request failed: Timeout was reached";

class StalledFollow : public ShopAccount {
 protected:
    // The request's own limit is far longer than any case takes: only the stall limit can end a
    // stalled request. `stall` is how long a request may go without progress.
    TraceResult follow(const std::string& value, std::chrono::seconds stall = 1s) {
        m_gateway->reset_counters();
        return follow_value(m_gateway->endpoint(), m_containers, setup(value),
                            {.http = {.stall_time = stall}, .request_timeout = 10min});
    }

    static const Lane& lane(const TraceResult& result, const std::string& name) {
        for (const Lane& lane : result.lanes) {
            if (lane.name == name) return lane;
        }
        throw std::runtime_error("no lane " + name);
    }
};

TEST_F(StalledFollow, EachPassSendsOneRequestAndTheOtherLanesSayWhy) {
    const struct {
        const char* what;
        gateway::Faults faults;
    } cases[] = {
        {"every byte trickled", {.stall = gateway::Stall::Trickled, .trickle_ms = 100}},
        {"a stall in the middle of the body", {.stall = gateway::Stall::MidBody}},
    };
    for (const auto& c : cases) {
        m_gateway->set_faults(c.faults);
        const TraceResult result = follow("abc-123");

        // The exact pass found nothing, so the fragment pass ran too: one stalled request each.
        EXPECT_EQ(m_gateway->counters().requests, 2u) << c.what;
        EXPECT_FALSE(result.fragment) << c.what;
        EXPECT_EQ(result.total, 0u) << c.what;
        ASSERT_EQ(result.lanes.size(), 4u) << c.what;
        // Failed lanes by name, then the off-path one, as the lane order has it.
        EXPECT_EQ(result.lanes[0].name, "shop/ghost") << c.what;
        EXPECT_EQ(result.lanes[1].name, "shop/orders") << c.what;
        EXPECT_EQ(result.lanes[2].name, "shop/payments") << c.what;
        EXPECT_EQ(result.lanes[3].name, "shop/audit") << c.what;

        const Lane& orders = lane(result, "shop/orders");
        EXPECT_EQ(orders.state, LaneState::Failed) << c.what;
        ASSERT_TRUE(orders.error.has_value()) << c.what;
        EXPECT_TRUE(orders.error->starts_with(kTimedOut)) << c.what << ": " << *orders.error;
        for (const char* skipped : {"shop/payments", "shop/ghost"}) {
            const Lane& other = lane(result, skipped);
            EXPECT_EQ(other.state, LaneState::Failed) << c.what << ": " << skipped;
            EXPECT_EQ(other.error, not_queried_text("shop/orders")) << c.what << ": " << skipped;
            EXPECT_TRUE(other.events.empty()) << c.what << ": " << skipped;
        }
        EXPECT_EQ(lane(result, "shop/payments").field, "corr.id") << c.what;
        EXPECT_EQ(lane(result, "shop/audit").state, LaneState::OffPath) << c.what;
        EXPECT_FALSE(lane(result, "shop/audit").error.has_value()) << c.what;
    }
}

TEST_F(StalledFollow, LanesReachedBeforeTheStallKeepTheirDocuments) {
    // orders is answered (its reference and a page from each of its two ranges), payments'
    // reference stalls.
    m_gateway->set_faults({.stall = gateway::Stall::Trickled, .stall_after = 3, .trickle_ms = 100});
    const TraceResult result = follow("abc-123", 3s);

    EXPECT_EQ(m_gateway->counters().requests, 4u) << "documents were found, so no fragment pass";
    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 2u);
    const Lane& orders = lane(result, "shop/orders");
    EXPECT_EQ(orders.state, LaneState::Reached);
    EXPECT_EQ(orders.events.size(), 2u);
    EXPECT_FALSE(orders.error.has_value());
    const Lane& payments = lane(result, "shop/payments");
    EXPECT_EQ(payments.state, LaneState::Failed);
    ASSERT_TRUE(payments.error.has_value());
    EXPECT_TRUE(payments.error->starts_with(kTimedOut)) << *payments.error;
    EXPECT_EQ(lane(result, "shop/ghost").error, not_queried_text("shop/payments"));
}

TEST_F(StalledFollow, AnEndpointThatAnswersAgainIsAskedAgainInTheNextPass) {
    // The exact pass's first request stalls; the fragment pass finds the endpoint answering.
    m_gateway->set_faults({.stall = gateway::Stall::MidBody});
    auto client = cosmos::make_client(m_gateway->endpoint(), {.http = {.stall_time = 1s}, .request_timeout = 10min});
    ASSERT_TRUE(client.has_value()) << client.error();
    const TraceResult exact = run_trace(setup("ABC-123"), *client, m_containers, false);
    EXPECT_EQ(exact.total, 0u);
    EXPECT_EQ(lane(exact, "shop/payments").error, not_queried_text("shop/orders"));

    m_gateway->set_faults({});
    const TraceResult fragment = run_trace(setup("ABC-123"), *client, m_containers, true);
    EXPECT_EQ(lane(fragment, "shop/orders").state, LaneState::Reached);
    EXPECT_EQ(lane(fragment, "shop/payments").state, LaneState::Reached);
    const Lane& ghost = lane(fragment, "shop/ghost");
    ASSERT_TRUE(ghost.error.has_value());
    EXPECT_TRUE(ghost.error->starts_with("container_client: ")) << *ghost.error;
    EXPECT_NE(ghost.error->find("404"), std::string::npos) << *ghost.error;
}

TEST_F(StalledFollow, SuggestionsStopAtTheFirstQueryThatTimedOut) {
    m_gateway->set_faults({.stall = gateway::Stall::Trickled, .trickle_ms = 100});
    m_gateway->reset_counters();
    const auto values = suggest_values(m_gateway->endpoint(), m_containers, key(), "abc-1",
                                       {.http = {.stall_time = 1s}, .request_timeout = 10min});
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(m_gateway->counters().requests, 1u);
}

TEST(NotQueriedText, NamesTheContainerWhoseQueryTimedOut) {
    EXPECT_EQ(not_queried_text("shop/orders"),
              "not queried: the account stopped answering (the query of shop/orders timed out)");
}

}  // namespace
}  // namespace larkspur::services::trace
