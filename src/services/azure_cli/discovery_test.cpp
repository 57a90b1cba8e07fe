// Tests of account discovery against the stub az, each subscription with its own answer.
#include "services/azure_cli/discovery.hpp"

#include "services/azure_cli/classify.hpp"
#include "test_support/stub_az_test_fixture.hpp"

namespace larkspur::services::azure_cli {
namespace {

using test_support::ScopedEnv;
using Args = std::vector<std::string>;

// The expected arguments are spelled out here rather than taken from commands, so any change to
// the command text shows up as a failing test.
const Args kAccountList = {"account", "list", "--query", "[].{id:id,name:name}", "--output", "json"};

Args cosmosdb_list(const std::string& subscription_id) {
    return {"cosmosdb",      "list",    "--subscription",
            subscription_id, "--query", "[].{name:name,resourceGroup:resourceGroup,documentEndpoint:documentEndpoint}",
            "--output",      "json"};
}

std::string account_json(const std::string& name, const std::string& group) {
    return "{\"name\": \"" + name + "\", \"resourceGroup\": \"" + group + "\", \"documentEndpoint\": \"https://" +
           name + ".documents.azure.com:443/\"}";
}

// Builds the record discovery should return for an account_json object, with the endpoint derived
// the same way and the subscription id discovery should stamp on it.
CosmosAccount account(const std::string& name, const std::string& group, const std::string& subscription) {
    return {.name = name,
            .resourceGroup = group,
            .documentEndpoint = "https://" + name + ".documents.azure.com:443/",
            .subscription_id = subscription};
}

class DiscoveryTest : public test_support::StubAzTest {
 protected:
    // The Cosmos DB account list of one subscription.
    void answer_accounts(const std::string& subscription_id, const std::string& standard_output,
                         const std::string& standard_error = "", int exit_code = 0) {
        // The reply is registered under "cosmosdb-list-" plus the subscription id, so each
        // subscription gets an answer of its own.
        answer("cosmosdb-list-" + subscription_id, standard_output, standard_error, exit_code);
    }
};

// An empty list gives the default discovery, with no accounts, no skips and a count of 0, after
// exactly one command.
TEST_F(DiscoveryTest, NoSubscriptionsRunsNoSecondCommand) {
    answer("account-list", "[]\n");
    EXPECT_EQ(discover_accounts(), AccountDiscovery{});
    EXPECT_EQ(invocations(), (std::vector<Args>{kAccountList}));
}

TEST_F(DiscoveryTest, AccountsKeepSubscriptionOrderAndTheirSubscriptionsIds) {
    // The third subscription is written as an array; the expected "cosmosdb list" for sub-c shows
    // that its first element is read as the id. sub-a has no name, which is allowed.
    answer("account-list", "[{\"id\": \"sub-b\", \"name\": \"Beta\"}, {\"id\": \"sub-a\"}, [\"sub-c\", \"Gamma\"]]");
    // What the CLI prints as subscription_id is replaced by the subscription listed under.
    answer_accounts("sub-b", "[" + account_json("zeta", "rg1") + ", " + account_json("alpha", "rg2") + "]");
    answer_accounts("sub-a", "[]");
    // The fourth element, "elsewhere", is the subscription_id as the CLI would print it. The
    // expected record shows that sub-c replaces it.
    answer_accounts("sub-c", "[[\"mid\", \"rg3\", \"https://mid.documents.azure.com:443/\", \"elsewhere\"]]");

    const auto discovery = discover_accounts();
    ASSERT_TRUE(discovery.has_value()) << discovery.error();
    EXPECT_EQ(discovery->accounts,
              (std::vector<CosmosAccount>{account("zeta", "rg1", "sub-b"), account("alpha", "rg2", "sub-b"),
                                          account("mid", "rg3", "sub-c")}));
    EXPECT_TRUE(discovery->skipped.empty());
    EXPECT_EQ(discovery->subscription_count, 3u);  // sub-a counts although it holds no account
    // The commands follow list order (b, a, c), not sorted order.
    EXPECT_EQ(invocations(), (std::vector<Args>{kAccountList, cosmosdb_list("sub-b"), cosmosdb_list("sub-a"),
                                                cosmosdb_list("sub-c")}));
}

TEST_F(DiscoveryTest, AnExpiredSubscriptionIsSkippedAndTheNextStillListed) {
    answer("account-list",
           "[{\"id\": \"s1\", \"name\": \"One\"}, {\"id\": \"s2\", \"name\": \"Two\"}, {\"id\": \"s3\"}]");
    answer_accounts("s1", "[" + account_json("first", "rg") + "]");
    // The warning line before the ERROR line does not hide the expired refresh token. The skip's
    // reason becomes kExpiredSignInMessage and expired is set.
    answer_accounts("s2", "", "WARNING: x\nERROR: AADSTS70043: The refresh token has expired\n", 1);
    answer_accounts("s3", "[" + account_json("third", "rg") + "]");

    const auto discovery = discover_accounts();
    ASSERT_TRUE(discovery.has_value()) << discovery.error();
    EXPECT_EQ(discovery->accounts,
              (std::vector<CosmosAccount>{account("first", "rg", "s1"), account("third", "rg", "s3")}));
    EXPECT_EQ(discovery->skipped,
              (std::vector<SkippedSubscription>{
                  {.name = "Two", .id = "s2", .reason = std::string(kExpiredSignInMessage), .expired = true}}));
}

TEST_F(DiscoveryTest, AFailingListIsSkippedWithItsFirstErrorLine) {
    answer("account-list", "[{\"id\": \"s1\", \"name\": \"One\"}, {\"id\": \"s2\", \"name\": \"Two\"}]");
    // The reason is the first ERROR line without its "ERROR: " prefix; the Code line after it is
    // dropped. s2's exit code 3 with empty standard error gives "unknown error".
    answer_accounts("s1", "", "ERROR: (AuthorizationFailed) no access\nCode: AuthorizationFailed\n", 1);
    answer_accounts("s2", "", "", 3);

    const auto discovery = discover_accounts();
    ASSERT_TRUE(discovery.has_value()) << discovery.error();
    EXPECT_TRUE(discovery->accounts.empty());
    EXPECT_EQ(discovery->skipped,
              (std::vector<SkippedSubscription>{
                  {.name = "One", .id = "s1", .reason = "(AuthorizationFailed) no access", .expired = false},
                  {.name = "Two", .id = "s2", .reason = "unknown error", .expired = false}}));
}

TEST_F(DiscoveryTest, AnUnreadableAccountListIsSkipped) {
    answer("account-list", "[{\"id\": \"s1\", \"name\": \"One\"}, {\"id\": \"s2\", \"name\": \"Two\"}]");
    answer_accounts("s1", "[{\"name\": \"a\", \"resourceGroup\": \"rg\", \"documentEndpoint\": null}]");
    answer_accounts("s2", "[" + account_json("b", "rg") + "]");

    const auto discovery = discover_accounts();
    ASSERT_TRUE(discovery.has_value()) << discovery.error();
    EXPECT_EQ(discovery->accounts, (std::vector<CosmosAccount>{account("b", "rg", "s2")}));
    ASSERT_EQ(discovery->skipped.size(), 1u);
    const SkippedSubscription& skipped = discovery->skipped[0];
    EXPECT_EQ(skipped.name, "One");
    EXPECT_EQ(skipped.id, "s1");
    EXPECT_FALSE(skipped.expired);
    EXPECT_TRUE(skipped.reason.starts_with("unreadable response: ")) << skipped.reason;
    EXPECT_NE(skipped.reason.find("line 1 column"), std::string::npos) << skipped.reason;
}

TEST_F(DiscoveryTest, AnUnreadableSubscriptionListFailsWithParse) {
    struct Case {
        const char* name;
        std::string standard_output;
    };
    // Each case breaks the subscription list in a different way. Every case must fail with "parse:
    // " followed by a message that is not empty.
    const Case cases[] = {
        {"null name", "[{\"id\": \"s1\", \"name\": null}]"},
        {"missing id", "[{\"name\": \"One\"}]"},
        {"not JSON", "Please run 'az login' to setup account."},
        {"warning line before the JSON", "WARNING: something\n[]"},
        {"an object, not a list", "{\"id\": \"s1\"}"},
    };
    for (const Case& c : cases) {
        answer("account-list", c.standard_output);
        const auto discovery = discover_accounts();
        ASSERT_FALSE(discovery.has_value()) << c.name;
        EXPECT_TRUE(discovery.error().starts_with("parse: ")) << c.name << ": " << discovery.error();
        EXPECT_GT(discovery.error().size(), std::string("parse: ").size()) << c.name;
    }
    // No Cosmos DB list was tried.
    for (const Args& arguments : invocations()) EXPECT_EQ(arguments, kAccountList);
}

TEST_F(DiscoveryTest, AFailingSubscriptionListFailsWithItsTrimmedError) {
    // The leading spaces and the trailing "\r\n" are trimmed, and no prefix is added. On the next
    // lines, empty standard error gives an empty error.
    answer("account-list", "", "  ERROR: Please run 'az login' to setup account.\r\n", 1);
    EXPECT_EQ(discover_accounts(), std::unexpected(std::string("ERROR: Please run 'az login' to setup account.")));
    answer("account-list", "", "", 1);
    EXPECT_EQ(discover_accounts(), std::unexpected(std::string()));
}

TEST_F(DiscoveryTest, AnAccountListThatCannotStartFailsTheWholeDiscovery) {
    // This PATH lets az run the account list and then no more, so the Cosmos DB list cannot start
    // and the whole discovery fails rather than skipping the subscription.
    ScopedEnv path("PATH", path_with_az_vanishing_after("account list"));
    answer("account-list", "[{\"id\": \"s1\"}]");
    const auto discovery = discover_accounts();
    ASSERT_FALSE(discovery.has_value());
    EXPECT_TRUE(discovery.error().starts_with("az cosmosdb list failed: ")) << discovery.error();
}

TEST_F(DiscoveryTest, ASubscriptionListThatCannotStartFails) {
    // With no az on PATH the very first command cannot start.
    ScopedEnv path("PATH", path_without_az());
    const auto discovery = discover_accounts();
    ASSERT_FALSE(discovery.has_value());
    EXPECT_TRUE(discovery.error().starts_with("az account list failed: ")) << discovery.error();
}

}  // namespace
}  // namespace larkspur::services::azure_cli
