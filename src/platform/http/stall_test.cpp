// The stall limit against our Cosmos gateway over HTTPS playing an endpoint that stopped
// answering: a request that makes too little progress fails as timed out long before its own
// time limit, and the client counts it; a slow answer that keeps moving is not cut.
#include "platform/http/http.hpp"

#include "test_support/temp_folder.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

namespace larkspur::platform::http {
namespace {

using namespace std::chrono_literals;
namespace gateway = tools::cosmos_gateway;

class StallLimit : public ::testing::Test {
 protected:
    // Far longer than any case takes: only the stall limit can end a stalled request in time.
    Request request() const { return {.url = m_gateway->endpoint() + "dbs", .timeout = 10min}; }

    test_support::TempFolder m_data{"http-stall"};
    std::unique_ptr<gateway::Gateway> m_gateway = test_support::start_test_gateway(m_data.path());
};

TEST_F(StallLimit, ARequestThatStopsMovingFailsAsTimedOut) {
    const struct {
        const char* what;
        gateway::Faults faults;
    } cases[] = {
        {"every byte trickled", {.stall = gateway::Stall::Trickled, .trickle_ms = 100}},
        {"a stall in the middle of the body", {.stall = gateway::Stall::MidBody}},
    };
    for (const auto& c : cases) {
        m_gateway->set_faults(c.faults);
        Client client({.stall_time = 1s});
        auto response = client.send(request());
        ASSERT_FALSE(response.has_value()) << c.what << ": HTTP " << response->status;
        EXPECT_TRUE(response.error().starts_with("Timeout was reached")) << c.what << ": " << response.error();
        EXPECT_EQ(client.timed_out_requests(), 1u) << c.what;
    }
}

TEST_F(StallLimit, OnlyTimedOutRequestsAreCounted) {
    m_gateway->set_faults({.stall = gateway::Stall::MidBody, .stall_after = 1});
    Client client({.stall_time = 1s});
    // The gateway refuses a request without the service's headers; it answers all the same.
    auto answered = client.send(request());
    ASSERT_TRUE(answered.has_value()) << answered.error();
    EXPECT_EQ(answered->status, 400);
    EXPECT_EQ(client.timed_out_requests(), 0u);

    EXPECT_FALSE(client.send(request()).has_value());
    EXPECT_EQ(client.timed_out_requests(), 1u);

    m_gateway->set_faults({});
    auto again = client.send(request());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->status, 400);
    EXPECT_EQ(client.timed_out_requests(), 1u);

    Client nobody_listens;
    EXPECT_FALSE(nobody_listens.send({.url = "http://127.0.0.1:9/"}).has_value());
    EXPECT_EQ(nobody_listens.timed_out_requests(), 0u);
}

TEST_F(StallLimit, AnAnswerThatKeepsMovingIsNotCut) {
    // A few hundred bytes a second, well above the floor: slow, but alive.
    m_gateway->set_faults({.stall = gateway::Stall::Trickled, .trickle_ms = 2});
    Client client({.stall_time = 1s, .stall_bytes_per_second = 10});
    auto response = client.send(request());
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->status, 400);
    EXPECT_NE(response->body.find("x-ms-version"), std::string::npos) << response->body;
    EXPECT_EQ(client.timed_out_requests(), 0u);
}

TEST(StallLimitDefaults, TwentySecondsBelowOneHundredBytesASecond) {
    const ClientOptions options;
    EXPECT_EQ(options.stall_time, 20s);
    EXPECT_EQ(options.stall_bytes_per_second, 100);
}

}  // namespace
}  // namespace larkspur::platform::http
