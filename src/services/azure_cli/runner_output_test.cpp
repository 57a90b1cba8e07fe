// Tests of the output limit: a command whose output never ends is ended, and every operation
// reports it as "az <command> printed more than 16 MiB" through its usual failure path.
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

// The account handed to grant_data_reader by both grant cases below, so that the operation gets as
// far as the flooded command.
const CosmosAccount kAccount{.name = "orders-db",
                             .resourceGroup = "rg-orders",
                             .documentEndpoint = "https://orders-db.documents.azure.com:443/",
                             .subscription_id = "1111-2222"};

// Every command answers like the stub from the start, so each operation reaches the one command
// that floods; only the PATH set inside a case decides which command that is.
class AzOutputLimitTest : public test_support::StubAzTest {
 protected:
    AzOutputLimitTest() { answer_every_operation(); }

    // A PATH whose az answers like the stub, except that the command whose words (the
    // arguments before the first option) are `command` prints lines of JSON to `stream`
    // ("1" or "2") without end.
    std::string path_with_az_flooding_on(const std::string& command, const std::string& stream) {
        const fs::path bin = m_az.root() / "flooding-bin";
        // At least 1 MiB of JSON lines is built once, so each cat in the endless loop writes a
        // large chunk and the 16 MiB limit is passed after about sixteen copies.
        std::string lines;
        while (lines.size() < 1024 * 1024)
            lines += R"({"id": "1111-2222", "name": "One", "state": "Enabled"},)"
                     "\n";
        test_support::write_file(bin / "lines.json", lines);
        // The match is on all arguments joined by spaces and needs a space after the command
        // words, so it fires only when at least one more argument, such as an option, follows; any
        // other call is passed on unchanged to the stub az.
        test_support::write_file(bin / "az",
                                 "#!/bin/bash\n"
                                 "if [[ \"$*\" == \"" +
                                     command + " \"* ]]; then while :; do cat \"" + (bin / "lines.json").string() +
                                     "\" >&" + stream +
                                     "; done; fi\n"
                                     "exec \"" +
                                     (test_support::stub_az_folder() / "az").string() + "\" \"$@\"\n");
        // owner_all sets read, write and execute for the owner alone, so the script can be started
        // as az.
        fs::permissions(bin / "az", fs::perms::owner_all);
        // The flooding folder comes first, so its az is found before the one in the stub's tools
        // folder.
        return bin.string() + ":" + m_az.tools().string();
    }
};

TEST_F(AzOutputLimitTest, AnEndlessOutputIsEndedAndReportedByName) {
    // Each run gives the text through which its operation reports that command's failure;
    // "cosmosdb list" is reported as the reason a subscription was skipped, not as a failed
    // discovery.
    const struct {
        std::string command;
        std::function<std::string()> run;  // the operation's failure text
    } cases[] = {
        {"account list", [] { return discover_accounts().error(); }},
        {"cosmosdb list", [] { return discover_accounts().value().skipped.at(0).reason; }},
        {"ad signed-in-user show", [] { return grant_data_reader(kAccount).error(); }},
        {"cosmosdb sql role assignment create", [] { return grant_data_reader(kAccount).error(); }},
        {"account get-access-token", [] { return std::get<AzStatus::TokenFailed>(az_status().outcome).message; }},
    };
    // Both standard output and standard error are tried, because the limit holds for each stream
    // on its own.
    for (const char* stream : {"1", "2"}) {
        for (const auto& c : cases) {
            // The PATH is put back at the end of every pass, and the flooding script is written
            // again for the next command.
            const ScopedEnv path("PATH", path_with_az_flooding_on(c.command, stream));
            EXPECT_EQ(c.run(), "az " + c.command + " printed more than 16 MiB") << "on stream " << stream;
        }
    }

    // Exit code 141 takes the same branch in az_status as any failed account show, so no token
    // command runs.
    const ScopedEnv path("PATH", path_with_az_flooding_on("account show", "1"));
    EXPECT_EQ(az_status(), AzStatus{AzStatus::NotSignedIn{}}) << "the check cannot tell who is signed in";
}

// The run did start, so the limit shows up in AzOutput and not as a StartFailure, and none of the
// flooded standard output is kept.
TEST_F(AzOutputLimitTest, TheRunReadsAsFailedWithTheTextOnStandardError) {
    const ScopedEnv path("PATH", path_with_az_flooding_on("account list", "1"));
    const auto listed = run_az({"account", "list", "--output", "json"});
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    EXPECT_EQ(*listed, (AzOutput{.exit_code = kTooMuchOutputExitCode,
                                 .standard_output = "",
                                 .standard_error = "az account list printed more than 16 MiB"}));
}

}  // namespace
}  // namespace larkspur::services::azure_cli
