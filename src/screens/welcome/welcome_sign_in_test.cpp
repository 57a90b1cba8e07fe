// Signing in from the Welcome screen: "Connect to Azure" and its wait for the sign-in on the
// manual clock, the two "Sign in again" buttons, overlapping waits, and the cached tokens a
// sign-in drops.
#include <gtest/gtest.h>

#include "platform/cosmos_client/credential.hpp"
#include "screens/welcome/welcome_test_support.hpp"

namespace larkspur::screens::welcome::testing {
namespace {

using namespace std::chrono_literals;

// Two accounts to swap between discoveries, so a test can see which discovery's result stays on
// screen.
const CosmosAccount kOrders = account("orders", "rg-shop", "https://orders/");
const CosmosAccount kBilling = account("billing", "rg-pay", "https://billing/");

class WelcomeSignInTest : public WelcomeTest {
 protected:
    // Text content joins the children with no separator, which is why texts such as "Not signed
    // inConnect to Azure" have no space.
    std::string status_text(const headless::HeadlessWindow& window) const {
        return window.by_class("az-status")->text_content();
    }
    // Each sign-in check and each discovery is counted by the logged az calls carrying these
    // arguments.
    std::size_t checks() const { return logged({"account", "show"}); }
    std::size_t discoveries() const { return logged({"account", "list"}); }

    // Mounts not signed in, lets the mount's own check finish (one check), then clicks "Connect to
    // Azure", which starts `az login` and a wait.
    headless::HeadlessWindow& connect_to_azure() {
        not_signed_in();
        auto& window = open_welcome();
        host.run_until_idle();
        window.click(window.by_text("Connect to Azure"));
        expect_login_started();
        return window;
    }
};

// With a 5000 ms interval and 24 attempts, each check falls due exactly at 5000 ms and not at 4999
// ms. That gives 1 mount check plus 24 wait checks, 25 in all, and then no timer is left.
TEST_F(WelcomeSignInTest, ConnectToAzureChecksEveryFiveSecondsTwentyFourTimes) {
    auto& window = connect_to_azure();
    // connect_to_azure_clicked sets `checking` before the wait, so the status says checking until
    // the wait's first check finishes.
    EXPECT_EQ(status_text(window), "Checking Azure login...");
    host.run_until_idle();
    EXPECT_EQ(checks(), 1u) << "the first check of the wait comes after 5 s";

    for (std::size_t attempt = 1; attempt <= 24; ++attempt) {
        host.advance(4999ms);
        EXPECT_EQ(checks(), attempt) << "attempt " << attempt;
        host.advance(1ms);
        EXPECT_EQ(checks(), attempt + 1) << "attempt " << attempt;
        // Each failed check clears `checking` again, so the status falls back to not signed in
        // between checks.
        EXPECT_EQ(status_text(window), "Not signed inConnect to Azure");
    }
    host.advance(10min);
    EXPECT_EQ(checks(), 25u);
    EXPECT_EQ(host.executor().pending_timers(), 0u);
    EXPECT_EQ(status_text(window), "Not signed inConnect to Azure");
    EXPECT_EQ(discoveries(), 0u);
}

TEST_F(WelcomeSignInTest, TheWaitDiscoversOnceSignedInAndEnds) {
    auto& window = connect_to_azure();
    host.advance(10s);
    // The mount check plus wait checks at 5 s and 10 s make 3.
    EXPECT_EQ(checks(), 3u);
    EXPECT_EQ(window.by_class("az-form"), nullptr);

    signed_in_as("Contoso Dev");
    subscriptions({{"s1", "Shop"}});
    accounts_in("s1", {kOrders});
    // The check at 15 s sees the sign-in, discovers once, and ends the wait, so 10 more minutes
    // add no check and no discovery.
    host.advance(5s);
    EXPECT_EQ(status_text(window), "Connected: Contoso Dev");
    // Each option reads as the name, two spaces, then the resource group in parentheses.
    EXPECT_EQ(texts_of(window.all_by_tag("option")),
              (std::vector<std::string>{"-- choose an account --", "orders  (rg-shop)"}));
    EXPECT_EQ(discoveries(), 1u);
    EXPECT_EQ(logged({"cosmosdb", "list", "--subscription", "s1"}), 1u);

    host.advance(10min);
    EXPECT_EQ(checks(), 4u);
    EXPECT_EQ(discoveries(), 1u);
}

TEST_F(WelcomeSignInTest, ConnectToAzureWithoutTheCliSaysSoAndDoesNotWait) {
    not_signed_in();
    auto& window = open_welcome();
    host.run_until_idle();
    ScopedEnv no_az("PATH", path_without_az());
    // PATH is changed only after the mount's check. `az login` then cannot start, so login_error
    // is set, `checking` is never set and no wait is spawned, leaving no pending timer.
    window.click(window.by_text("Connect to Azure"));

    EXPECT_EQ(status_text(window), "Not signed inConnect to Azure");
    const auto* error = window.by_text("Azure CLI ('az') not found on PATH.");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->to_markup(), R"(<p style="margin-top:8px; font-size:12px; color:var(--red);">)"
                                  R"(Azure CLI ('az') not found on PATH.</p>)");
    EXPECT_EQ(host.executor().pending_timers(), 0u);
}

// Each "Sign in again" starts `az login` and nothing else: no check, no discovery, no change.
TEST_F(WelcomeSignInTest, SignInAgainOnlyStartsLogin) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* button_class;  // the block holding the button
    };
    // In "token failure" the button sits in the status block. In "expired subscription" s1's
    // listing fails, so s1 is skipped and the skipped list carries its own "Sign in again".
    const Case cases[] = {
        {"token failure", [this] { token_fails("ERROR: AADSTS50076: MFA needed\n"); }, "az-status"},
        {"expired subscription",
         [this] {
             signed_in_as("Contoso Dev");
             subscriptions({{"s1", "Shop"}});
             answer("cosmosdb-list-s1", "", "refresh token has expired\n", 1);
         },
         "skipped-list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto& window = open_welcome();
        host.run_until_idle();
        // Snapshots taken before the click. sign_in_again_clicked only starts `az login` and
        // spawns nothing, so ten minutes later nothing has changed.
        const std::size_t checks_before = checks();
        const std::size_t discoveries_before = discoveries();
        const std::string page_before = window.body().to_markup();

        window.click(window.by_class(c.button_class)->by_text("Sign in again"));
        expect_login_started();
        host.advance(10min);
        EXPECT_EQ(checks(), checks_before);
        EXPECT_EQ(discoveries(), discoveries_before);
        EXPECT_EQ(window.body().to_markup(), page_before);
        // Each case closes its window so the next case mounts afresh.
        host.close(window);
    }
}

// A sign-in may be someone else's: once it starts, no token of the one before is served.
TEST_F(WelcomeSignInTest, StartingASignInDropsTheCachedTokens) {
    // A token response naming `who`. Both identities share the same expiry, so only dropping the
    // cache can make the next get_token answer differently.
    auto token_of = [](const std::string& who) {
        return R"({"accessToken": ")" + who + R"(", "expires_on": 4070908800})";
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* button_class;
        const char* button;
    };
    const Case cases[] = {
        {"Connect to Azure", [this] { not_signed_in(); }, "az-status", "Connect to Azure"},
        {"Sign in again", [this] { token_fails("ERROR: AADSTS50076: MFA needed\n"); }, "az-status", "Sign in again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("account-get-access-token", token_of("first-identity"));
        // The cache is emptied first so get_token fetches "first-identity" and caches it.
        platform::cosmos_client::forget_tokens();
        ASSERT_EQ(platform::cosmos_client::get_token({}), "first-identity");
        c.arrange();
        auto& window = open_welcome();
        host.run_until_idle();

        window.click(window.by_class(c.button_class)->by_text(c.button));
        expect_login_started();
        answer("account-get-access-token", token_of("second-identity"));
        // The new identity is served only because starting the sign-in dropped the cached token.
        EXPECT_EQ(platform::cosmos_client::get_token({}), "second-identity");
        host.close(window);
    }
    // Leaves no cached token behind for later tests.
    platform::cosmos_client::forget_tokens();
}

// Two waits run side by side; each that sees the sign-in discovers, and the discovery that
// ends last is what stays on screen.
TEST_F(WelcomeSignInTest, OverlappingWaitsEachDiscoverAndTheLastResultStays) {
    // Timeline: A checks at 5 s and 10 s, and B, started at 7.5 s, checks at 12.5 s. At 10 s,
    // checks are the mount's, A's at 5 s and A's at 10 s, which makes 3. A then discovers and
    // ends.
    auto& window = connect_to_azure();  // wait A: checks at 5 s, 10 s, ...
    host.advance(5s);
    ASSERT_EQ(status_text(window), "Not signed inConnect to Azure");
    host.advance(2500ms);
    window.click(window.by_text("Connect to Azure"));  // wait B: checks at 12.5 s, 17.5 s, ...
    expect_login_started();
    EXPECT_EQ(status_text(window), "Checking Azure login...");

    signed_in_as("Contoso Dev");
    subscriptions({{"s1", "Shop"}});
    accounts_in("s1", {kOrders});
    host.advance(2500ms);  // 10 s: A sees the sign-in
    EXPECT_EQ(status_text(window), "Connected: Contoso Dev");
    EXPECT_EQ(texts_of(window.all_by_tag("option")).back(), "orders  (rg-shop)");
    EXPECT_EQ(checks(), 3u);

    accounts_in("s1", {kBilling});
    // B's own check (4 in all) sees the sign-in too and discovers a second time. Its billing list
    // replaces orders, and then B ends, so no fifth check ever comes.
    host.advance(2500ms);  // 12.5 s: B sees it too and discovers again
    EXPECT_EQ(checks(), 4u);
    EXPECT_EQ(discoveries(), 2u);
    EXPECT_EQ(texts_of(window.all_by_tag("option")),
              (std::vector<std::string>{"-- choose an account --", "billing  (rg-pay)"}));

    host.advance(10min);
    EXPECT_EQ(checks(), 4u);
}

}  // namespace
}  // namespace larkspur::screens::welcome::testing
