// Tests of az_login and az_status against the stub az as a real child process.
#include "services/azure_cli/sign_in.hpp"

#include "services/azure_cli/classify.hpp"
#include "test_support/stub_az_test_fixture.hpp"

#include <chrono>
#include <thread>

namespace larkspur::services::azure_cli {
namespace {

using test_support::ScopedEnv;
using Args = std::vector<std::string>;

// These are the exact argument lists the stub logs, so the output options are checked as well as
// the command words.
const Args kShow = {"account", "show", "--output", "json"};
const Args kToken = {"account", "get-access-token", "--output", "none"};

class AzStatusTest : public test_support::StubAzTest {};

// An empty answer with exit 0 is enough for the token. The "user" object is not part of the
// expected account, which holds only name and id.
TEST_F(AzStatusTest, SignedInWhenTheAccountIsShownAndATokenIssued) {
    answer("account-show", "{\"name\": \"dev@contoso.com\", \"id\": \"sub-1\", \"user\": {}}\n");
    answer("account-get-access-token", "");
    EXPECT_EQ(az_status(), (AzStatus{AzStatus::SignedIn{{.name = "dev@contoso.com", .id = "sub-1"}}}));
    EXPECT_EQ(invocations(), (std::vector<Args>{kShow, kToken}));
}

// Whitespace around the JSON is accepted, and a missing name and id leave both fields empty.
TEST_F(AzStatusTest, AnAccountWithoutNameAndIdIsStillSignedIn) {
    answer("account-show", "  {\"tenantId\": \"t\"}  ");
    answer("account-get-access-token", "");
    EXPECT_EQ(az_status(), (AzStatus{AzStatus::SignedIn{{}}}));
}

TEST_F(AzStatusTest, TokenFailedCarriesTheAccountNameAndTheReducedError) {
    // A two-element array is read as name and id. The standard error shows the reduction: the
    // leading blank line and the later "more" line are dropped, and only one "ERROR: " is removed,
    // leaving "ERROR:No subscription found.".
    answer("account-show", "[\"dev@contoso.com\", \"sub-1\"]");
    answer("account-get-access-token", "", "\nERROR: ERROR:No subscription found.\nmore\n", 1);
    EXPECT_EQ(
        az_status(),
        (AzStatus{AzStatus::TokenFailed{.account = "dev@contoso.com", .message = "ERROR:No subscription found."}}));
}

// This error text is replaced by kExpiredSignInMessage rather than passed through.
TEST_F(AzStatusTest, TokenFailedWithTheExpiredMessage) {
    answer("account-show", "{\"name\": \"dev\"}");
    answer("account-get-access-token", "", "ERROR: AADSTS700082: The refresh token has expired", 1);
    EXPECT_EQ(az_status(),
              (AzStatus{AzStatus::TokenFailed{.account = "dev", .message = std::string(kExpiredSignInMessage)}}));
}

TEST_F(AzStatusTest, TokenFailedWhenTheTokenCommandCannotStart) {
    // The az removes itself once account show has run, so the token command fails to start.
    ScopedEnv path("PATH", path_with_az_vanishing_after("account show"));
    answer("account-show", "{\"name\": \"dev\"}");
    const AzStatus status = az_status();
    const auto* failed = std::get_if<AzStatus::TokenFailed>(&status.outcome);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->account, "dev");
    EXPECT_TRUE(failed->message.starts_with("could not acquire a token: ")) << failed->message;
    // Something must follow the prefix, namely the start failure's own message.
    EXPECT_GT(failed->message.size(), std::string("could not acquire a token: ").size());
}

// Every case must give NotSignedIn. A warning line before the JSON is not skipped, and three
// elements are too many where two are read as name and id.
TEST_F(AzStatusTest, NotSignedInForEveryUnusableAccountShow) {
    struct Case {
        const char* name;
        std::string standard_output;
        int exit_code;
    };
    const Case cases[] = {
        {"non-zero exit", "{\"name\": \"dev\"}", 1},
        {"warning line before the JSON", "WARNING: upgrade available\n{\"name\": \"dev\"}", 0},
        {"two JSON values", "{} {}", 0},
        {"null where a text is required", "{\"name\": null}", 0},
        {"empty output", "", 0},
        {"array too long", "[\"a\", \"b\", \"c\"]", 0},
    };
    // The token is answered as a success, so that only the show answer can decide the outcome if
    // the token command were ever reached.
    answer("account-get-access-token", "");
    for (const Case& c : cases) {
        answer("account-show", c.standard_output, "", c.exit_code);
        EXPECT_EQ(az_status(), (AzStatus{AzStatus::NotSignedIn{}})) << c.name;
    }
    // The token command is never reached.
    for (const Args& arguments : invocations()) EXPECT_EQ(arguments, kShow);
}

// NotFound from the very first command gives CliMissing rather than NotSignedIn.
TEST_F(AzStatusTest, CliMissingWhenNoAzIsOnThePath) {
    ScopedEnv path("PATH", path_without_az());
    EXPECT_EQ(az_status(), (AzStatus{AzStatus::CliMissing{}}));
}

class AzLoginTest : public test_support::StubAzTest {};

TEST_F(AzLoginTest, StartsLoginWithoutWaiting) {
    // Answers that outlive this test's folder, for the child that may still be running.
    ScopedEnv answers("AZ_STUB_DIR", test_support::signed_in_answers().string());
    ASSERT_TRUE(az_login().has_value());
    // The child runs on its own; wait for its log line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // az_login returns before the child has written its log line, so the log is polled for up to
    // 10 s.
    while (invocations().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Login is started with the single argument "login" and no output option.
    EXPECT_EQ(invocations(), (std::vector<Args>{{"login"}}));
}

TEST_F(AzLoginTest, NamesTheMissingCli) {
    ScopedEnv path("PATH", path_without_az());
    // The NotFound path, with the text matched in full.
    EXPECT_EQ(az_login(), std::unexpected(std::string("Azure CLI ('az') not found on PATH.")));
}

}  // namespace
}  // namespace larkspur::services::azure_cli
