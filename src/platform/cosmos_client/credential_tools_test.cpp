// get_token against the stub az and a stub azd: which tool answers, what they are asked, and the
// program's one cache of their tokens.
#include "platform/cosmos_client/credential.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <thread>
#include <vector>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace test_support;

class CredentialTools : public ::testing::Test {
 protected:
    // An azd on PATH after the stub az, printing `output` and logging its arguments.
    void install_azd(const std::string& output) {
        write_file(m_az.tools() / "azd",
                   "#!/bin/sh\necho \"$*\" >> '" + azd_log().string() + "'\n/bin/cat <<'END'\n" + output + "\nEND\n");
        fs::permissions(m_az.tools() / "azd", fs::perms::owner_all);
    }

    void make_az_fail() {
        m_az.answer("account-get-access-token", "", "ERROR: Please run 'az login' to setup account.\n", 1);
    }

    fs::path azd_log() const { return m_az.root() / "azd.log"; }

    TempHome m_home{"credential"};
    StubAz m_az{StubAz::Start::SignedIn};
};

TEST_F(CredentialTools, EveryCredentialSharesTheOneAzToken) {
    for (int i = 0; i < 3; ++i) {
        DeveloperToolsCredential credential;  // one per client, as every task builds its own
        auto token = get_token(credential);
        ASSERT_TRUE(token.has_value()) << token.error();
        EXPECT_EQ(*token, kTestToken);
    }
    EXPECT_EQ(line_count(m_az.log()), 1u);
    EXPECT_EQ(first_line(m_az.log()),
              "account\tget-access-token\t--output\tjson\t--scope\thttps://cosmos.azure.com/.default");
}

TEST_F(CredentialTools, HowOftenAzRunsFollowsTheExpiryItPrints) {
    using namespace std::chrono;
    auto epoch_in = [](minutes from_now) {
        return std::to_string(duration_cast<seconds>((system_clock::now() + from_now).time_since_epoch()).count());
    };
    struct Case {
        std::string name;
        std::string output;
        std::size_t runs;  // for three requests
    };
    const Case cases[] = {
        {"an hour left", R"({"accessToken":"t","expires_on":)" + epoch_in(minutes(60)) + "}", 1},
        {"two minutes left", R"({"accessToken":"t","expires_on":)" + epoch_in(minutes(2)) + "}", 3},
        {"only the local time, an hour left",
         R"({"accessToken":"t","expiresOn":")" + cli_local_time(minutes(60)) + "\"}", 1},
        {"only the local time, two minutes left",
         R"({"accessToken":"t","expiresOn":")" + cli_local_time(minutes(2)) + "\"}", 3},
        {"no readable expiry: kept for five minutes", R"({"accessToken":"t","expiresOn":"soon"})", 1},
    };
    for (const auto& c : cases) {
        const StubAz az;
        az.answer("account-get-access-token", c.output);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(get_token({}), "t") << c.name;
        }
        EXPECT_EQ(line_count(az.log()), c.runs) << c.name;
    }
}

TEST_F(CredentialTools, ForgettingATokenFetchesANewOne) {
    ASSERT_EQ(get_token({}), kTestToken);
    forget_token({}, "some-other-token");
    ASSERT_EQ(get_token({}), kTestToken);
    EXPECT_EQ(line_count(m_az.log()), 1u) << "a token the service did not refuse stays";

    forget_token({}, kTestToken);
    ASSERT_EQ(get_token({}), kTestToken);
    EXPECT_EQ(line_count(m_az.log()), 2u);

    forget_tokens();
    ASSERT_EQ(get_token({}), kTestToken);
    EXPECT_EQ(line_count(m_az.log()), 3u);
}

// Callers that ask while az runs all get what that one run gave, a token or a failure.
TEST_F(CredentialTools, CallersAtTheSameTimeWaitForOneRun) {
    for (bool fails : {false, true}) {
        const StubAz az;
        az.answer("account-get-access-token", R"({"accessToken":"t","expires_on":4070908800})", "", fails ? 1 : 0);
        write_file(az.answers() / "account-get-access-token.delay", "0.3");
        const auto log = az.log();
        std::vector<std::future<std::expected<std::string, std::string>>> callers;
        for (int i = 0; i < 4; ++i) {
            callers.push_back(std::async(std::launch::async, [] { return get_token({}); }));
        }
        for (auto& caller : callers) {
            auto token = caller.get();
            EXPECT_EQ(token.has_value(), !fails);
            if (token) {
                EXPECT_EQ(*token, "t");
            }
        }
        EXPECT_EQ(line_count(log), 1u) << (fails ? "failing" : "answering");
    }
}

// A sign-in that starts while az runs: what that run gives is not kept for later callers.
TEST_F(CredentialTools, ATokenFetchedAcrossAForgetIsNotKept) {
    m_az.answer("account-get-access-token", R"({"accessToken":"t","expires_on":4070908800})");
    write_file(m_az.answers() / "account-get-access-token.delay", "0.3");
    auto early = std::async(std::launch::async, [] { return get_token({}); });
    while (line_count(m_az.log()) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // az has started
    }
    forget_tokens();
    EXPECT_EQ(early.get(), "t");
    EXPECT_EQ(get_token({}), "t");
    EXPECT_EQ(line_count(m_az.log()), 2u);
}

TEST_F(CredentialTools, FallsBackToAzdWhenAzFails) {
    make_az_fail();
    install_azd(R"({"token": "azd-token", "expiresOn": "2099-01-01T00:00:00Z"})");
    DeveloperToolsCredential credential;
    EXPECT_EQ(get_token(credential), "azd-token");
    EXPECT_EQ(get_token(credential), "azd-token");
    EXPECT_EQ(line_count(m_az.log()), 1u);
    EXPECT_EQ(line_count(azd_log()), 1u);
    EXPECT_EQ(first_line(azd_log()), "auth token --output json --scope https://cosmos.azure.com/.default");
}

TEST_F(CredentialTools, FallsBackToAzdWhenAzIsMissing) {
    ScopedEnv path("PATH", m_az.path_without_az());
    install_azd(R"({"token": "azd-token", "expiresOn": "2099-01-01T00:00:00Z"})");
    DeveloperToolsCredential credential;
    EXPECT_EQ(get_token(credential), "azd-token");
}

TEST_F(CredentialTools, BothFailingNamesEachTool) {
    make_az_fail();
    DeveloperToolsCredential credential;
    auto token = get_token(credential);
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error(),
              "no developer tool gave a token (az: ERROR: Please run 'az login' to setup account.; "
              "azd: Azure Developer CLI ('azd') not found on PATH)");
}

// A hung az is ended at the time limit and named as such, not waited for for ever.
TEST_F(CredentialTools, AnAzThatHangsIsEndedAtTheTimeLimit) {
    m_az.answer("account-get-access-token", R"({"accessToken":"t","expires_on":4070908800})");
    write_file(m_az.answers() / "account-get-access-token.delay", "30");
    const auto limit = tool_time_limit();
    set_tool_time_limit(std::chrono::milliseconds(300));
    auto token = get_token({});
    set_tool_time_limit(limit);
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error(),
              "no developer tool gave a token (az: az account get-access-token timed out after 0.3 s; "
              "azd: Azure Developer CLI ('azd') not found on PATH)");
}

}  // namespace
}  // namespace larkspur::platform::cosmos_client
