// The grant end to end: the stub az writes the gateway's role table, after which the test
// gateway lets the signed-in principal read the account it refused before.
#include "services/azure_cli/grant.hpp"

#include "services/azure_cli/stub_az_fixture.hpp"
#include "tools/cosmos_gateway/test_support.hpp"

namespace larkspur::services::azure_cli {
namespace {

namespace gateway = tools::cosmos_gateway;

class GrantGatewayTest : public testing::StubAzTest {
protected:
    void SetUp() override {
        const auto data = root() / "account";
        gateway::testing::write_file(data / "orders" / "events.json", R"({"documents": [{"id": "1"}]})");
        write(m_role_table, "someone-else\n");
        auto options = gateway::testing::options_for(data);
        options.role_table = m_role_table;
        auto started = gateway::start_gateway(options);
        ASSERT_TRUE(started) << started.error();
        m_gateway = std::move(*started);
    }

    std::filesystem::path m_role_table = root() / "roles.txt";
    testing::ScopedEnv m_role_table_env{"AZ_STUB_ROLE_TABLE", m_role_table.string()};
    std::unique_ptr<gateway::Gateway> m_gateway;
};

TEST_F(GrantGatewayTest, TheGrantedPrincipalCanReadTheAccount) {
    gateway::testing::Client client(m_gateway->port());
    ASSERT_EQ(client.get("/dbs").status, 403);

    answer("ad-signed-in-user-show", gateway::testing::kPrincipal + "\n");
    answer("cosmosdb-sql-role-assignment-create", "{}");
    const CosmosAccount account{.name = "account",
                                .resourceGroup = "rg",
                                .documentEndpoint = m_gateway->endpoint(),
                                .subscription_id = "sub"};
    ASSERT_EQ(grant_data_reader(account), (std::expected<void, std::string>{}));
    EXPECT_EQ(client.get("/dbs").status, 200);
}

TEST_F(GrantGatewayTest, AFailedAssignmentGrantsNothing) {
    answer("ad-signed-in-user-show", gateway::testing::kPrincipal + "\n");
    answer("cosmosdb-sql-role-assignment-create", "", "ERROR: (AuthorizationFailed) not allowed\n", 1);
    const CosmosAccount account{.name = "account", .resourceGroup = "rg", .documentEndpoint = "", .subscription_id = ""};
    EXPECT_EQ(grant_data_reader(account), std::unexpected(std::string("ERROR: (AuthorizationFailed) not allowed")));
    gateway::testing::Client client(m_gateway->port());
    EXPECT_EQ(client.get("/dbs").status, 403);
}

}  // namespace
}  // namespace larkspur::services::azure_cli
