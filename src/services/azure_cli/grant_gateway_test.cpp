// The grant end to end: the stub az writes the gateway's role table, after which the test
// gateway lets the signed-in principal read the account it refused before.
#include "services/azure_cli/grant.hpp"

#include "test_support/stub_az_test_fixture.hpp"
#include "test_support/gateway_client.hpp"

namespace larkspur::services::azure_cli {
namespace {

namespace gateway = tools::cosmos_gateway;

class GrantGatewayTest : public test_support::StubAzTest {
 protected:
    // The account holds one document, and the role table names only "someone-else", so at first
    // the gateway refuses the test principal.
    void SetUp() override {
        const auto data = m_az.root() / "account";
        test_support::write_file(data / "orders" / "events.json", R"({"documents": [{"id": "1"}]})");
        test_support::write_file(m_role_table, "someone-else\n");
        auto options = test_support::options_for(data);
        // The gateway reads its roles from the same file that AZ_STUB_ROLE_TABLE hands to the stub
        // az, so an assignment the stub records changes what the gateway allows.
        options.role_table = m_role_table;
        auto started = gateway::start_gateway(options);
        ASSERT_TRUE(started) << started.error();
        m_gateway = std::move(*started);
    }

    // Members are initialised in declaration order, before SetUp runs. m_role_table must come
    // before m_role_table_env, which reads it, and both rely on the base fixture's m_az already
    // existing.
    std::filesystem::path m_role_table = m_az.root() / "roles.txt";
    test_support::ScopedEnv m_role_table_env{"AZ_STUB_ROLE_TABLE", m_role_table.string()};
    std::unique_ptr<gateway::Gateway> m_gateway;
};

TEST_F(GrantGatewayTest, TheGrantedPrincipalCanReadTheAccount) {
    test_support::Client client(m_gateway->port());
    // Before the grant the principal is refused with 403.
    ASSERT_EQ(client.get("/dbs").status, 403);

    answer("ad-signed-in-user-show", std::string(test_support::kGatewayPrincipal) + "\n");
    answer("cosmosdb-sql-role-assignment-create", "{}");
    const CosmosAccount account{
        .name = "account", .resourceGroup = "rg", .documentEndpoint = m_gateway->endpoint(), .subscription_id = "sub"};
    // After the stub's assignment has written the principal into the role table, the same request
    // succeeds with 200.
    ASSERT_EQ(grant_data_reader(account), (std::expected<void, std::string>{}));
    EXPECT_EQ(client.get("/dbs").status, 200);
}

TEST_F(GrantGatewayTest, AFailedAssignmentGrantsNothing) {
    answer("ad-signed-in-user-show", std::string(test_support::kGatewayPrincipal) + "\n");
    answer("cosmosdb-sql-role-assignment-create", "", "ERROR: (AuthorizationFailed) not allowed\n", 1);
    const CosmosAccount account{
        .name = "account", .resourceGroup = "rg", .documentEndpoint = "", .subscription_id = ""};
    EXPECT_EQ(grant_data_reader(account), std::unexpected(std::string("ERROR: (AuthorizationFailed) not allowed")));
    test_support::Client client(m_gateway->port());
    // The failed assignment left the role table untouched, so the principal is still refused.
    EXPECT_EQ(client.get("/dbs").status, 403);
}

}  // namespace
}  // namespace larkspur::services::azure_cli
