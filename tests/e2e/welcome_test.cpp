// The Welcome screen in the real program: the sign-in state from the stand-in az, the demo
// account found and chosen, "Connect →" opening the account's own window, the recent list.
#include <gmock/gmock.h>

#include <algorithm>

#include "tests/e2e/e2e_fixture.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

TEST_F(EndToEndTest, SignedInWelcomeOpensTheChosenAccountInItsOwnWindow) {
    launch();
    ASSERT_TRUE(page().shows(".az-status", "Connected: " + kSignedInName));
    ASSERT_TRUE(page().shows(".az-field select"));
    EXPECT_EQ(or_error(page().texts(".az-field option")),
              (std::vector<std::string>{"-- choose an account --", kAccountName + "  (" + kResourceGroup + ")"}));
    auto connect = page().wait_for(".az-form-actions button", "Connect →");
    ASSERT_TRUE(connect) << connect.error();
    EXPECT_TRUE(page().driver().attribute(*connect, "disabled").value_or(nullptr).is_string());

    const auto first_window = page().driver().current_window();
    ASSERT_TRUE(first_window) << first_window.error();
    ASSERT_TRUE(page().click(".az-field option", kAccountName + "  (" + kResourceGroup + ")", Match::Exact));
    ASSERT_TRUE(page().click(".az-form-actions button", "Connect →"));

    ASSERT_TRUE(page().shows(".profile-item .profile-label", kAccountName, Match::Exact));
    EXPECT_EQ(or_error(page().text(".profile-item .profile-sub")), kResourceGroup);
    const auto account_window = page().switch_to_new_window({*first_window});
    ASSERT_TRUE(account_window) << account_window.error();
    ASSERT_TRUE(page().shows("button.btn-back", "‹ Back"));
    EXPECT_THAT(harness().window_titles().value_or(std::vector<std::string>{}),
                Contains("larkspur 0.1.14 — " + kAccountName));

    EXPECT_THAT(harness().az_calls(), Contains(HasSubstr("account\tshow")));
    EXPECT_THAT(harness().az_calls(), Contains(HasSubstr("cosmosdb\tlist\t--subscription")));
}

// "Connect to Azure" starts az login and then checks the sign-in every 5 s until it holds.
TEST_F(EndToEndTest, ConnectToAzureWaitsForTheSignIn) {
    harness().sign_out();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(page().shows(".az-status", "Not signed in"));
    EXPECT_FALSE(page().has(".az-form"));
    ASSERT_TRUE(page().click(".az-status button.btn-primary", "Connect to Azure", Match::Exact));
    ASSERT_TRUE(page().shows(".az-status", "Checking Azure login..."));
    const auto logged_in = [&] {
        const auto calls = harness().az_calls();
        return std::find(calls.begin(), calls.end(), "login") != calls.end();
    };
    EXPECT_TRUE(wait_until(logged_in, page().limit()));

    harness().sign_in();
    ASSERT_TRUE(page().shows(".az-status", "Connected: " + kSignedInName));
    EXPECT_TRUE(page().shows(".az-field option", kAccountName + "  (" + kResourceGroup + ")", Match::Exact));
}

}  // namespace
}  // namespace larkspur::tests::e2e
