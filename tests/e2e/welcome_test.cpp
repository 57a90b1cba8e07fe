// The Welcome screen in the real program: the sign-in state from the stand-in az, the demo
// account found and chosen, "Connect →" opening the account's own window, the recent list, and
// where the card sits in the window when it fits and when it is taller.
#include <gmock/gmock.h>

#include <algorithm>

#include "tests/e2e/e2e_fixture.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The room between the window's edges and the card, when the card fits.
constexpr const char* kCardGapsScript = R"(
    const welcome = document.querySelector('.welcome').getBoundingClientRect();
    const card = document.querySelector('.welcome-card').getBoundingClientRect();
    return {above: card.top - welcome.top, below: welcome.bottom - card.bottom};
)";

// Where the heading's top and the last subscription's bottom are when Welcome is scrolled to
// its top and to its end.
constexpr const char* kScrolledEndsScript = R"(
    const welcome = document.querySelector('.welcome');
    const heading = document.querySelector('.welcome-card h1');
    const rows = document.querySelectorAll('.skipped-row');
    welcome.scrollTop = 0;
    const heading_top = heading.getBoundingClientRect().top;
    welcome.scrollTop = welcome.scrollHeight;
    const last_bottom = rows[rows.length - 1].getBoundingClientRect().bottom;
    welcome.scrollTop = 0;
    return {overflows: welcome.scrollHeight > welcome.clientHeight, heading_top: heading_top,
            last_bottom: last_bottom, height: welcome.clientHeight};
)";

TEST_F(EndToEndTest, SignedInWelcomeOpensTheChosenAccountInItsOwnWindow) {
    launch();
    ASSERT_TRUE(page().shows(".az-status", "Connected: " + kSignedInName));
    ASSERT_TRUE(page().shows(".az-field select"));
    const auto gaps = page().run(kCardGapsScript);
    ASSERT_TRUE(gaps) << gaps.error();
    EXPECT_GT((*gaps)["above"].get<double>(), 0.0) << gaps->dump();
    EXPECT_NEAR((*gaps)["above"].get<double>(), (*gaps)["below"].get<double>(), 1.0) << "centred: " << gaps->dump();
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

// Eighteen subscriptions the user may not read make Welcome taller than the window: it then
// scrolls from its top, so the heading and the last subscription can both be reached.
TEST_F(EndToEndTest, AWelcomeTallerThanTheWindowScrollsFromItsTop) {
    std::string subscriptions;
    for (int i = 1; i <= 18; ++i) {
        subscriptions += std::string(subscriptions.empty() ? "" : ", ") + "{\"id\": \"sub-" + std::to_string(i) +
                         "\", \"name\": \"Subscription " + std::to_string(i) + "\"}";
    }
    harness().answer("account-list", "[" + subscriptions + "]");
    harness().answer("cosmosdb-list", "",
                     "ERROR: (AuthorizationFailed) The client does not have authorization to perform action "
                     "'Microsoft.DocumentDB/databaseAccounts/read'.\n",
                     1);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(page().shows(".az-error", "Could not read 18 of 18 subscriptions"));
    ASSERT_TRUE(page().shows(".skipped-row .skipped-name", "Subscription 18", Match::Exact));

    const auto ends = page().run(kScrolledEndsScript);
    ASSERT_TRUE(ends) << ends.error();
    ASSERT_TRUE((*ends)["overflows"].get<bool>()) << "the card should be taller than the window: " << ends->dump();
    EXPECT_GE((*ends)["heading_top"].get<double>(), 0.0) << ends->dump();
    EXPECT_LE((*ends)["last_bottom"].get<double>(), (*ends)["height"].get<double>()) << ends->dump();
}

// How far the skipped subscription's reason reaches past the form's content edge (its right
// edge less its padding), and whether the form's content spills sideways.
constexpr const char* kReasonEdgeScript = R"(
    const form = document.querySelector('.az-form');
    const why = document.querySelector('.skipped-row .skipped-why');
    const content_right = form.getBoundingClientRect().right - parseFloat(getComputedStyle(form).paddingRight);
    return {past: why.getBoundingClientRect().right - content_right, width: why.getBoundingClientRect().width,
            spills: form.scrollWidth > form.clientWidth};
)";

// The Azure CLI without a network quotes the address it could not reach, a word far wider than
// the form; the reason breaks inside such words and stays within the form.
TEST_F(EndToEndTest, ASkippedSubscriptionsLongReasonStaysWithinTheForm) {
    harness().answer("cosmosdb-list", "",
                     "ERROR: HTTPSConnectionPool(host='management.azure.com', port=443): Max retries exceeded with "
                     "url: /subscriptions/00000000-0000-0000-0000-000000000000/providers/"
                     "Microsoft.DocumentDB/databaseAccounts?api-version=2024-12-01-preview (Caused by "
                     "NewConnectionError('<urllib3.connection.HTTPSConnection object at 0x7f3a2c1d5e10>: Failed "
                     "to establish a new connection: [Errno -3] Temporary failure in name resolution'))\n",
                     1);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(page().shows(".skipped-row .skipped-why", "HTTPSConnectionPool(host="));

    const auto edge = page().run(kReasonEdgeScript);
    ASSERT_TRUE(edge) << edge.error();
    EXPECT_LE((*edge)["past"].get<double>(), 0.5) << edge->dump();  // half a pixel for rounding
    EXPECT_GT((*edge)["width"].get<double>(), 0.0) << edge->dump();
    EXPECT_FALSE((*edge)["spills"].get<bool>()) << edge->dump();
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
