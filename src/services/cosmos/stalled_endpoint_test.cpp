// The scan and one query against our gateway playing an endpoint that stopped answering (every
// answer trickled, or stalled mid-body): the first request that stalls ends the scan with its
// step's error, after the client's short stall limit; the settings reach the client.
#include "services/cosmos/cosmos.hpp"
#include "services/cosmos/scan.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::cosmos {
namespace {

using namespace test_support;
using namespace std::chrono_literals;
namespace gateway = tools::cosmos_gateway;

class StalledEndpoint : public ::testing::Test {
 protected:
    void SetUp() override {
        write_container(m_data, "shop", "orders", numbered_documents(5));
        write_container(m_data, "shop", "payments", numbered_documents(5));
        m_gateway = start_test_gateway(m_data);
    }

    // Short enough for a test; the request's own limit is far longer, so only the stall
    // limit can end a stalled request.
    static ClientSettings short_stall() { return {.http = {.stall_time = 1s}, .request_timeout = 10min}; }

    TempHome m_home{"stall-home"};
    StubAz m_az{StubAz::Start::SignedIn};
    TempFolder m_dir{"stall-scan"};
    fs::path m_data = m_dir / "data";
    std::unique_ptr<gateway::Gateway> m_gateway;
};

TEST_F(StalledEndpoint, TheFirstStalledRequestEndsTheScanWithItsStep) {
    // The scan's requests: the databases, the containers of shop, then per container its
    // reference and its first page.
    const struct {
        gateway::Stall stall;
        int answered;
        std::string prefix;
    } cases[] = {
        {gateway::Stall::Trickled, 0, "query_databases item: request failed: Timeout was reached"},
        {gateway::Stall::MidBody, 1, "query_containers item: request failed: Timeout was reached"},
        {gateway::Stall::Trickled, 2, "container_client: request failed: Timeout was reached"},
        {gateway::Stall::MidBody, 3, "query_items item: request failed: Timeout was reached"},
    };
    for (const auto& c : cases) {
        m_gateway->set_faults({.stall = c.stall, .stall_after = c.answered, .trickle_ms = 100});
        m_gateway->reset_counters();
        auto schemas = scan_account(m_gateway->endpoint(), short_stall());
        ASSERT_FALSE(schemas.has_value()) << c.prefix;
        EXPECT_TRUE(schemas.error().starts_with(c.prefix)) << schemas.error();
        EXPECT_EQ(m_gateway->counters().requests, static_cast<std::uint64_t>(c.answered) + 1) << c.prefix;
    }
}

TEST_F(StalledEndpoint, TheScanSucceedsUnderTheSameSettingsWhenTheEndpointAnswers) {
    auto schemas = scan_account(m_gateway->endpoint(), short_stall());
    ASSERT_TRUE(schemas.has_value()) << schemas.error();
    ASSERT_EQ(schemas->size(), 2u);
    EXPECT_EQ((*schemas)[0].sampled_docs, 5u);
}

TEST_F(StalledEndpoint, TheClientTakesItsSettings) {
    const ClientSettings settings{.http = {.connect_timeout = 3s, .stall_time = 7s}, .request_timeout = 9s};
    auto client = make_client(m_gateway->endpoint(), settings);
    ASSERT_TRUE(client.has_value()) << client.error();
    EXPECT_EQ(client->http.options(), settings.http);
    EXPECT_EQ(client->request_timeout, 9s);

    m_gateway->set_faults({.stall = gateway::Stall::MidBody});
    auto stalled = make_client(m_gateway->endpoint(), short_stall());
    ASSERT_TRUE(stalled.has_value()) << stalled.error();
    auto items = run_query({.text = "SELECT * FROM c"}, *stalled, "shop", "orders", 20);
    ASSERT_FALSE(items.has_value());
    EXPECT_TRUE(items.error().starts_with("container_client: request failed: Timeout was reached")) << items.error();
    EXPECT_EQ(stalled->http.timed_out_requests(), 1u);
}

TEST(ClientSettingsDefaults, AStalledRequestGivesUpAfterTwentySecondsAnyRequestAfterSixty) {
    const ClientSettings settings;
    EXPECT_EQ(settings.http.stall_time, 20s);
    EXPECT_EQ(settings.http.stall_bytes_per_second, 100);
    EXPECT_EQ(settings.http.connect_timeout, 10s);
    EXPECT_EQ(settings.request_timeout, 60s);
}

}  // namespace
}  // namespace larkspur::services::cosmos
