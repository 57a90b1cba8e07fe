// get_token against the stub az and a stub azd: which tool answers, what they are asked, caching.
#include "platform/cosmos_client/credential.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace test_support;

class CredentialTools : public ::testing::Test {
protected:
    // An azd on PATH after the stub az, printing `output` and logging its arguments.
    void install_azd(const std::string& output) {
        write_file(m_az.tools() / "azd", "#!/bin/sh\necho \"$*\" >> '" + azd_log().string() +
                                             "'\n/bin/cat <<'END'\n" + output + "\nEND\n");
        fs::permissions(m_az.tools() / "azd", fs::perms::owner_all);
    }

    void make_az_fail() {
        m_az.answer("account-get-access-token", "", "ERROR: Please run 'az login' to setup account.\n", 1);
    }

    fs::path azd_log() const { return m_az.root() / "azd.log"; }

    TempHome m_home{"credential"};
    StubAz m_az{StubAz::Start::SignedIn};
};

TEST_F(CredentialTools, TakesTheAzTokenOnceAndKeepsIt) {
    DeveloperToolsCredential credential;
    for (int i = 0; i < 3; ++i) {
        auto token = get_token(credential);
        ASSERT_TRUE(token.has_value()) << token.error();
        EXPECT_EQ(*token, kTestToken);
    }
    EXPECT_EQ(line_count(m_az.log()), 1u);
    EXPECT_EQ(first_line(m_az.log()), "account\tget-access-token\t--output\tjson\t--scope\thttps://cosmos.azure.com/.default");
}

TEST_F(CredentialTools, ATokenCloseToItsExpiryIsFetchedAgain) {
    auto soon = std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() + std::chrono::minutes(2)).time_since_epoch())
                    .count();
    write_file(m_az.answers() / "account-get-access-token.stdout",
               R"({"accessToken":"short-lived","expires_on":)" + std::to_string(soon) + "}");
    DeveloperToolsCredential credential;
    EXPECT_EQ(get_token(credential), "short-lived");
    EXPECT_EQ(get_token(credential), "short-lived");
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

}  // namespace
}  // namespace larkspur::platform::cosmos_client
