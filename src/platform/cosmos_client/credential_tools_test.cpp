// get_token against the stub az and a stub azd: which tool answers, what they are asked, and the
// program's one cache of their tokens.
#include "platform/cosmos_client/credential.hpp"

#include "platform/cosmos_client/test_account.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <thread>
#include <vector>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace testing;

class CredentialTools : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fresh_dir("credential");
        use_stub_az(m_dir / "home", signed_in_answers(), m_dir / "az.log");
    }

    // An azd on PATH after the stub az, printing `output` and logging its arguments.
    void install_azd(const std::string& output) {
        write_file(m_dir / "tools/azd", "#!/bin/sh\necho \"$*\" >> '" + (m_dir / "azd.log").string() +
                                            "'\n/bin/cat <<'END'\n" + output + "\nEND\n");
        fs::permissions(m_dir / "tools/azd", fs::perms::owner_all);
        ::setenv("PATH", (std::string(std::getenv("PATH")) + ":" + (m_dir / "tools").string()).c_str(), 1);
    }

    void make_az_fail() {
        write_file(m_dir / "answers/account-get-access-token.stderr", "ERROR: Please run 'az login' to setup account.\n");
        write_file(m_dir / "answers/account-get-access-token.exit", "1\n");
        ::setenv("AZ_STUB_DIR", (m_dir / "answers").c_str(), 1);
    }

    fs::path m_dir;
};

TEST_F(CredentialTools, EveryCredentialSharesTheOneAzToken) {
    for (int i = 0; i < 3; ++i) {
        DeveloperToolsCredential credential;  // one per client, as every task builds its own
        auto token = get_token(credential);
        ASSERT_TRUE(token.has_value()) << token.error();
        EXPECT_EQ(*token, kTestToken);
    }
    EXPECT_EQ(line_count(m_dir / "az.log"), 1u);
    EXPECT_EQ(first_line(m_dir / "az.log"), "account\tget-access-token\t--output\tjson\t--scope\thttps://cosmos.azure.com/.default");
}

TEST_F(CredentialTools, HowOftenAzRunsFollowsTheExpiryItPrints) {
    using namespace std::chrono;
    auto epoch_in = [](minutes from_now) {
        return std::to_string(duration_cast<seconds>((system_clock::now() + from_now).time_since_epoch()).count());
    };
    auto local_in = [](minutes from_now) {
        std::time_t later = system_clock::to_time_t(system_clock::now() + from_now);
        std::tm local{};
        localtime_r(&later, &local);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S.123456", &local);
        return std::string(text);
    };
    struct Case {
        std::string name;
        std::string output;
        std::size_t runs;  // for three requests
    };
    const Case cases[] = {
        {"an hour left", R"({"accessToken":"t","expires_on":)" + epoch_in(minutes(60)) + "}", 1},
        {"two minutes left", R"({"accessToken":"t","expires_on":)" + epoch_in(minutes(2)) + "}", 3},
        {"only the local time, an hour left", R"({"accessToken":"t","expiresOn":")" + local_in(minutes(60)) + "\"}", 1},
        {"only the local time, two minutes left",
         R"({"accessToken":"t","expiresOn":")" + local_in(minutes(2)) + "\"}", 3},
        {"no readable expiry: kept for five minutes", R"({"accessToken":"t","expiresOn":"soon"})", 1},
    };
    for (const auto& c : cases) {
        write_file(m_dir / "answers/account-get-access-token.stdout", c.output);
        use_stub_az(m_dir / "home", m_dir / "answers", m_dir / (c.name + ".log"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(get_token({}), "t") << c.name;
        }
        EXPECT_EQ(line_count(m_dir / (c.name + ".log")), c.runs) << c.name;
    }
}

TEST_F(CredentialTools, ForgettingATokenFetchesANewOne) {
    ASSERT_EQ(get_token({}), kTestToken);
    forget_token({}, "some-other-token");
    ASSERT_EQ(get_token({}), kTestToken);
    EXPECT_EQ(line_count(m_dir / "az.log"), 1u) << "a token the service did not refuse stays";

    forget_token({}, kTestToken);
    ASSERT_EQ(get_token({}), kTestToken);
    EXPECT_EQ(line_count(m_dir / "az.log"), 2u);

    forget_tokens();
    ASSERT_EQ(get_token({}), kTestToken);
    EXPECT_EQ(line_count(m_dir / "az.log"), 3u);
}

// Callers that ask while az runs all get what that one run gave, a token or a failure.
TEST_F(CredentialTools, CallersAtTheSameTimeWaitForOneRun) {
    write_file(m_dir / "answers/account-get-access-token.stdout", R"({"accessToken":"t","expires_on":4070908800})");
    write_file(m_dir / "answers/account-get-access-token.delay", "0.3");
    for (bool fails : {false, true}) {
        if (fails) write_file(m_dir / "answers/account-get-access-token.exit", "1\n");
        const auto log = m_dir / (fails ? "failing.log" : "answering.log");
        use_stub_az(m_dir / "home", m_dir / "answers", log);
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
    write_file(m_dir / "answers/account-get-access-token.stdout", R"({"accessToken":"t","expires_on":4070908800})");
    write_file(m_dir / "answers/account-get-access-token.delay", "0.3");
    use_stub_az(m_dir / "home", m_dir / "answers", m_dir / "az.log");
    auto early = std::async(std::launch::async, [] { return get_token({}); });
    while (line_count(m_dir / "az.log") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // az has started
    }
    forget_tokens();
    EXPECT_EQ(early.get(), "t");
    EXPECT_EQ(get_token({}), "t");
    EXPECT_EQ(line_count(m_dir / "az.log"), 2u);
}

TEST_F(CredentialTools, FallsBackToAzdWhenAzFails) {
    make_az_fail();
    install_azd(R"({"token": "azd-token", "expiresOn": "2099-01-01T00:00:00Z"})");
    DeveloperToolsCredential credential;
    EXPECT_EQ(get_token(credential), "azd-token");
    EXPECT_EQ(get_token(credential), "azd-token");
    EXPECT_EQ(line_count(m_dir / "az.log"), 1u);
    EXPECT_EQ(line_count(m_dir / "azd.log"), 1u);
    EXPECT_EQ(first_line(m_dir / "azd.log"), "auth token --output json --scope https://cosmos.azure.com/.default");
}

TEST_F(CredentialTools, FallsBackToAzdWhenAzIsMissing) {
    // Nothing else on PATH, so that no az of the machine's own can answer.
    ::setenv("PATH", (m_dir / "nothing").c_str(), 1);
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
    write_file(m_dir / "answers/account-get-access-token.stdout", R"({"accessToken":"t","expires_on":4070908800})");
    write_file(m_dir / "answers/account-get-access-token.delay", "30");
    use_stub_az(m_dir / "home", m_dir / "answers", m_dir / "az.log");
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
