// get_token against the stub az and a stub azd: which tool answers, what they are asked, caching.
#include "platform/cosmos_client/credential.hpp"

#include "platform/cosmos_client/test_account.hpp"

#include <gtest/gtest.h>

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

TEST_F(CredentialTools, TakesTheAzTokenOnceAndKeepsIt) {
    DeveloperToolsCredential credential;
    for (int i = 0; i < 3; ++i) {
        auto token = get_token(credential);
        ASSERT_TRUE(token.has_value()) << token.error();
        EXPECT_EQ(*token, kTestToken);
    }
    EXPECT_EQ(line_count(m_dir / "az.log"), 1u);
    EXPECT_EQ(first_line(m_dir / "az.log"), "account\tget-access-token\t--output\tjson\t--scope\thttps://cosmos.azure.com/.default");
}

TEST_F(CredentialTools, ATokenCloseToItsExpiryIsFetchedAgain) {
    auto soon = std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() + std::chrono::minutes(2)).time_since_epoch())
                    .count();
    write_file(m_dir / "answers/account-get-access-token.stdout",
               R"({"accessToken":"short-lived","expires_on":)" + std::to_string(soon) + "}");
    ::setenv("AZ_STUB_DIR", (m_dir / "answers").c_str(), 1);
    DeveloperToolsCredential credential;
    EXPECT_EQ(get_token(credential), "short-lived");
    EXPECT_EQ(get_token(credential), "short-lived");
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

}  // namespace
}  // namespace larkspur::platform::cosmos_client
