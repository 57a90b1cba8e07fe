// Tests of the az time limit: a command that hangs is ended, and every operation reports it as
// "az <command> timed out after <limit> s" through its usual failure path.
#include "services/azure_cli/runner.hpp"

#include "services/azure_cli/discovery.hpp"
#include "services/azure_cli/grant.hpp"
#include "services/azure_cli/sign_in.hpp"
#include "test_support/stub_az_test_fixture.hpp"

#include <functional>
#include <variant>

namespace larkspur::services::azure_cli {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using namespace std::chrono_literals;

const CosmosAccount kAccount{.name = "orders-db",
                             .resourceGroup = "rg-orders",
                             .documentEndpoint = "https://orders-db.documents.azure.com:443/",
                             .subscription_id = "1111-2222"};

// A short limit for the life of the object (for every command, or for `command` only), then
// the limit in force before.
class ScopedAzTimeLimit {
 public:
    explicit ScopedAzTimeLimit(std::chrono::milliseconds limit, const std::string& command = {})
        : m_old(az_time_limit()) {
        set_az_time_limit(limit, command);
    }
    ~ScopedAzTimeLimit() { set_az_time_limit(m_old); }
    ScopedAzTimeLimit(const ScopedAzTimeLimit&) = delete;
    ScopedAzTimeLimit& operator=(const ScopedAzTimeLimit&) = delete;

 private:
    std::chrono::milliseconds m_old;
};

class AzTimeLimitTest : public test_support::StubAzTest {
 protected:
    AzTimeLimitTest() { answer_every_operation(); }

    // A PATH whose az answers like the stub, except that the command whose words (the
    // arguments before the first option) are `command` hangs first.
    std::string path_with_az_hanging_on(const std::string& command) {
        const fs::path bin = m_az.root() / "hanging-bin";
        test_support::write_file(bin / "az",
                                 "#!/bin/bash\n"
                                 "[[ \"$*\" == \"" +
                                     command +
                                     " \"* ]] && sleep 600\n"
                                     "exec \"" +
                                     (test_support::stub_az_folder() / "az").string() + "\" \"$@\"\n");
        fs::permissions(bin / "az", fs::perms::owner_all);
        return bin.string() + ":" + m_az.tools().string();
    }
};

TEST_F(AzTimeLimitTest, EveryCommandButLoginHasTwoMinutes) {
    EXPECT_EQ(kAzTimeLimit, 120s);
    EXPECT_EQ(az_time_limit(), kAzTimeLimit);
}

// Only the hanging command has the short limit: the commands an operation runs before it
// must succeed however slow the machine is.
TEST_F(AzTimeLimitTest, AHangingCommandIsEndedAndReportedByName) {
    const struct {
        std::string command;
        std::function<std::string()> run;  // the operation's failure text
    } cases[] = {
        {"account list", [] { return discover_accounts().error(); }},
        {"cosmosdb list",
         [] {
             const auto found = discover_accounts();
             if (!found) return "account list failed: " + found.error();
             return found->skipped.empty() ? std::string("no subscription skipped") : found->skipped[0].reason;
         }},
        {"ad signed-in-user show", [] { return grant_data_reader(kAccount).error(); }},
        {"cosmosdb sql role assignment create", [] { return grant_data_reader(kAccount).error(); }},
        {"account get-access-token", [] { return std::get<AzStatus::TokenFailed>(az_status().outcome).message; }},
    };
    for (const auto& c : cases) {
        const ScopedAzTimeLimit limit(500ms, c.command);
        const ScopedEnv path("PATH", path_with_az_hanging_on(c.command));
        EXPECT_EQ(c.run(), "az " + c.command + " timed out after 0.5 s");
    }

    const ScopedAzTimeLimit limit(500ms, "account show");
    const ScopedEnv path("PATH", path_with_az_hanging_on("account show"));
    EXPECT_EQ(az_status(), AzStatus{AzStatus::NotSignedIn{}}) << "the check cannot tell who is signed in";
}

TEST_F(AzTimeLimitTest, ALimitForOneCommandLeavesTheOthersTheirTwoMinutes) {
    const ScopedAzTimeLimit limit(1ms, "cosmosdb list");
    const ScopedEnv path("PATH", path_with_az_hanging_on("cosmosdb list"));
    const auto shown = run_az({"account", "show", "--output", "json"});
    ASSERT_TRUE(shown.has_value()) << shown.error().message;
    EXPECT_EQ(shown->exit_code, 0u) << shown->standard_error;
    const auto listed = run_az({"cosmosdb", "list", "--output", "json"});
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    EXPECT_EQ(listed->standard_error, "az cosmosdb list timed out after 0.001 s");
}

TEST_F(AzTimeLimitTest, ACommandWithinTheLimitIsUntouched) {
    const ScopedAzTimeLimit limit(30s);
    const auto shown = run_az({"account", "show", "--output", "json"});
    ASSERT_TRUE(shown.has_value()) << shown.error().message;
    EXPECT_EQ(*shown, (AzOutput{.exit_code = 0,
                                .standard_output = R"({"name": "dev@contoso.com", "id": "s1"})",
                                .standard_error = ""}));
}

}  // namespace
}  // namespace larkspur::services::azure_cli
