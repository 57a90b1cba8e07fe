// Tests of the Data Reader grant: its two commands and their exact arguments, in the stub's log.
#include "services/azure_cli/grant.hpp"

#include "test_support/stub_az_test_fixture.hpp"

#include <csignal>

namespace larkspur::services::azure_cli {
namespace {

using test_support::ScopedEnv;
using Args = std::vector<std::string>;

const Args kSignedInUser = {"ad", "signed-in-user", "show", "--query", "id", "--output", "tsv"};

// The expected scope is built by plain concatenation, and the role id is written out in full, so a
// change to account_scope or kDataReaderRoleId shows up as a failing test.
Args assignment(const std::string& subscription, const std::string& group, const std::string& name,
                const std::string& principal) {
    return {"cosmosdb",
            "sql",
            "role",
            "assignment",
            "create",
            "--subscription",
            subscription,
            "--resource-group",
            group,
            "--account-name",
            name,
            "--role-definition-id",
            "00000000-0000-0000-0000-000000000001",
            "--principal-id",
            principal,
            "--scope",
            "/subscriptions/" + subscription + "/resourceGroups/" + group +
                "/providers/Microsoft.DocumentDB/databaseAccounts/" + name};
}

const CosmosAccount kAccount{.name = "orders-db",
                             .resourceGroup = "rg-orders",
                             .documentEndpoint = "https://orders-db.documents.azure.com:443/",
                             .subscription_id = "1111-2222"};

class GrantTest : public test_support::StubAzTest {};

TEST_F(GrantTest, AssignsTheRoleToTheSignedInUser) {
    // The padding and "\r\n" are trimmed away, so the principal id passed on is "9f8e-user".
    answer("ad-signed-in-user-show", "  9f8e-user\r\n");
    answer("cosmosdb-sql-role-assignment-create", "{}");
    EXPECT_TRUE(grant_data_reader(kAccount).has_value());
    EXPECT_EQ(invocations(),
              (std::vector<Args>{kSignedInUser, assignment("1111-2222", "rg-orders", "orders-db", "9f8e-user")}));
}

TEST_F(GrantTest, ValuesStaySingleArgumentsWhateverTheyHold) {
    // These values would be split or expanded by a shell, and one looks like an option, yet each
    // must reach az unchanged as a single argument.
    const CosmosAccount odd{.name = "a b; rm -rf ~ $(x)",
                            .resourceGroup = "--help",
                            .documentEndpoint = "https://x/",
                            .subscription_id = "s'\"*"};
    answer("ad-signed-in-user-show", "user");
    // An assignment that exits 0 with empty output still counts as a grant.
    answer("cosmosdb-sql-role-assignment-create", "");
    EXPECT_TRUE(grant_data_reader(odd).has_value());
    EXPECT_EQ(invocations().at(1), assignment("s'\"*", "--help", "a b; rm -rf ~ $(x)", "user"));
}

TEST_F(GrantTest, AnEmptySubscriptionIdAndABlankPrincipalIdArePassedAsEmptyArguments) {
    CosmosAccount account = kAccount;
    account.subscription_id = "";
    // " \n" trims to an empty principal id, which is still passed as an argument. The empty
    // subscription makes the scope begin "/subscriptions//".
    answer("ad-signed-in-user-show", " \n");
    answer("cosmosdb-sql-role-assignment-create", "", "ERROR: (InvalidSubscriptionId) bad id\n", 1);
    EXPECT_EQ(grant_data_reader(account), std::unexpected(std::string("ERROR: (InvalidSubscriptionId) bad id")));
    const auto logged = invocations();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], assignment("", "rg-orders", "orders-db", ""));
    EXPECT_EQ(logged[1].back(),
              "/subscriptions//resourceGroups/rg-orders/providers/Microsoft.DocumentDB/databaseAccounts/orders-db");
}

TEST_F(GrantTest, AFailingUserLookupStopsBeforeTheAssignment) {
    // Only the ends are trimmed, so the inner newline and the traceback line stay in the error.
    answer("ad-signed-in-user-show", "", "\nERROR: Insufficient privileges.\nTraceback...\n", 1);
    EXPECT_EQ(grant_data_reader(kAccount),
              std::unexpected(std::string("ERROR: Insufficient privileges.\nTraceback...")));
    EXPECT_EQ(invocations(), (std::vector<Args>{kSignedInUser}));
}

TEST_F(GrantTest, CommandsThatCannotStartNameThemselves) {
    {
        // The user lookup runs, then az disappears, so the error names the assignment command that
        // could not start.
        ScopedEnv path("PATH", path_with_az_vanishing_after("ad signed-in-user show"));
        answer("ad-signed-in-user-show", "user");
        const auto granted = grant_data_reader(kAccount);
        ASSERT_FALSE(granted.has_value());
        EXPECT_TRUE(granted.error().starts_with("az cosmosdb sql role assignment create failed: ")) << granted.error();
    }
    // Without az the first command cannot start, and the error names the user lookup.
    ScopedEnv path("PATH", path_without_az());
    const auto granted = grant_data_reader(kAccount);
    ASSERT_FALSE(granted.has_value());
    EXPECT_TRUE(granted.error().starts_with("az ad signed-in-user show failed: ")) << granted.error();
}

TEST_F(GrantTest, ARefusedAssignmentIsNeverAGrantEvenWhenChildrenCannotBeWaitedFor) {
    answer("ad-signed-in-user-show", "9f8e-user\n");
    answer("cosmosdb-sql-role-assignment-create", "", "ERROR: (AuthorizationFailed) not allowed\n", 1);
    // Started with SIGCHLD ignored, as a launcher can pass it on, the program cannot learn how
    // its children ended.
    struct sigaction ignore = {}, old = {};
    // With SIGCHLD set to SIG_IGN, POSIX reaps children automatically, so waiting for them fails
    // with ECHILD. The runner reports that as a start failure, and the grant fails at the lookup
    // instead of taking an unknown exit for success.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGCHLD, &ignore, &old);
    // The old action is restored right after the call, before any expectation, so the ignored
    // SIGCHLD does not leak into later tests.
    const auto granted = grant_data_reader(kAccount);
    ::sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(granted, std::unexpected(std::string(
                           "az ad signed-in-user show failed: could not learn how az ended: No child processes")));
}

}  // namespace
}  // namespace larkspur::services::azure_cli
