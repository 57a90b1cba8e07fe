// The scan flow of Home against our gateway: the cached scan first and the rescan behind it,
// failures with and without "403", and the Data Reader grant that leads to a fresh scan.
#include "screens/home/home_fixture.hpp"
#include "screens/home/home_state.hpp"

#include <chrono>

namespace larkspur::screens::home::testing {
namespace {

using namespace std::chrono_literals;

const DomNode* rescan_button(HeadlessWindow& window) { return window.by_text("↻ Rescan"); }

// Without a cache file, `open_scan_effect` starts the scan with `keep` false, so the screen shows
// Sampling with no schemas until the blocking scan job has run. A successful scan writes the
// schemas to the cache, which the end of the test reads back.
TEST_F(HomeScreen, WithoutACacheFileSamplesThenShowsTheScan) {
    start_gateway();
    HeadlessWindow& window = open();
    // Checked before `run_until_idle`, so the scan job has not run yet and the state still
    // reflects `start_scan`.
    EXPECT_EQ(text_of(window.by_class("main-screen")), "Sampling containers...");
    EXPECT_EQ(text_of(window.by_class("scan-state")), "refreshing…");
    EXPECT_TRUE(rescan_button(window)->disabled());

    m_host.run_until_idle();
    EXPECT_EQ(text_of(window.by_class("scan-state")), "sampled just now");
    EXPECT_FALSE(rescan_button(window)->disabled());
    EXPECT_NE(window.by_text("Follow one value of correlationId"), nullptr) << window.body().to_markup();
    // The cache is keyed by the account's document endpoint, the same key `scan_action` saves
    // under.
    const auto cached = services::local_store::load_cached_scan(shop().documentEndpoint);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->schemas, scanned());
}

// A cache file makes the opening pass `keep` true, so the cached schemas are shown as Ready at
// once while a scan runs behind them.
TEST_F(HomeScreen, WithACacheFileShowsItAtOnceAndRefreshesBehindIt) {
    start_gateway();
    std::vector<ContainerSchema> cached = scanned();
    cached.pop_back();  // the cache knows two of the three containers
    // The cache is 7200 s old, so a later "sampled just now" can only come from the new scan's
    // time, not the cached one.
    write_cache(cached, unix_now() - 7200);

    HeadlessWindow& window = open();
    window.click(window.by_text("⚙"));
    // The count of 2 comes from the cache, because the scan has not finished yet.
    EXPECT_EQ(text_of(window.by_class("panel-head")), "What are we tracing?2 containers sampled");
    EXPECT_EQ(text_of(window.by_class("scan-state")), "refreshing…");
    EXPECT_TRUE(rescan_button(window)->disabled());

    m_host.run_until_idle();
    // The successful scan replaces the cached schemas with all three containers.
    EXPECT_EQ(text_of(window.by_class("panel-head")), "What are we tracing?3 containers sampled");
    EXPECT_EQ(text_of(window.by_class("scan-state")), "sampled just now");
}

// Because a cache exists, the scan runs with `keep` true. A failure then lands in `refresh_error`
// instead of turning the status into Failed, so the cached schemas stay on screen.
TEST_F(HomeScreen, AFailedRefreshKeepsTheCachedSchemasOnScreen) {
    start_gateway();
    write_cache(scanned(), unix_now() - 7200);
    m_gateway->set_faults({.fail_page = 1});
    // The fault is in place before this call, so `scan_account` fails the same way the screen's
    // scan will. That gives the exact text to expect in the title.
    const auto failure = services::cosmos::scan_account(shop().documentEndpoint);
    ASSERT_FALSE(failure);

    HeadlessWindow& window = open();
    m_host.run_until_idle();
    const DomNode* state = window.by_class("scan-state");
    EXPECT_EQ(text_of(state), "refresh failed — showing cached");
    EXPECT_TRUE(state->has_class("stale"));
    EXPECT_EQ(state->attribute("title"), failure.error());
    EXPECT_NE(state->by_class("dot"), nullptr);
    EXPECT_NE(window.by_text("Follow one value of correlationId"), nullptr);

    // A later rescan that succeeds clears the failure.
    m_gateway->set_faults({});
    // `rescan_clicked` keeps what is on screen and clears `refresh_error` right away. The stale
    // state is therefore gone even before the scan runs.
    window.click(rescan_button(window));
    EXPECT_EQ(text_of(window.by_class("scan-state")), "refreshing…");
    m_host.run_until_idle();
    EXPECT_EQ(text_of(window.by_class("scan-state")), "sampled just now");
}

// With no cache, `keep` is false and the failure becomes the Failed status. The text has no "403",
// so `needs_grant` is false: no grant button and no explanatory paragraph.
TEST_F(HomeScreen, AScanFailureWithNothingOnScreenIsShownUnchanged) {
    start_gateway(false, {.fail_page = 1});
    const auto failure = services::cosmos::scan_account(shop().documentEndpoint);
    ASSERT_FALSE(failure);
    // This guards the case: if the fault's text held "403", the grant would be offered and the
    // test would check something else.
    ASSERT_EQ(failure.error().find("403"), std::string::npos);

    HeadlessWindow& window = open();
    m_host.run_until_idle();
    EXPECT_EQ(text_of(window.by_class("az-error")), "Scan failed: " + failure.error());
    EXPECT_EQ(window.by_text("Grant myself Data Reader"), nullptr);
    EXPECT_EQ(window.by_tag("p"), nullptr);
    EXPECT_EQ(window.by_class("scan-state"), nullptr);
}

// The gateway answers the scan with a 403, so the Failed panel offers the grant. `grant_clicked`
// sets `granting`, and `grant_access_task` clears it as soon as the grant job returns. It then
// sleeps 2 s and rescans with `keep` true.
TEST_F(HomeScreen, A403OffersTheGrantWhichLeadsToAFreshScan) {
    start_gateway(true);
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    const std::string error = text_of(window.by_class("az-error"));
    EXPECT_EQ(error.rfind("Scan failed: ", 0), 0u);
    EXPECT_NE(error.find("403"), std::string::npos);
    EXPECT_EQ(text_of(window.by_tag("p")),
              "Cosmos data-plane access is governed by a separate SQL role assignment from ARM RBAC. "
              "Grant yourself Built-in Data Reader on this account and retry.");

    window.click(window.by_text("Grant myself Data Reader"));
    const DomNode* granting = window.by_text("Granting...");
    ASSERT_NE(granting, nullptr);
    EXPECT_TRUE(granting->disabled());

    m_host.run_until_idle();  // the grant has run; the scan waits 2 s
    // The first entry of the role table stays where it was, and the grant adds the second line.
    EXPECT_EQ(account::first_line(m_roles), "someone-else");
    EXPECT_EQ(account::line_count(m_roles), 2u);
    // A successful grant leaves the status untouched, so the old failure stays on screen during
    // the 2 s wait.
    EXPECT_EQ(text_of(window.by_class("az-error")), error);
    EXPECT_FALSE(window.by_text("Grant myself Data Reader")->disabled());
    // At 1999 ms the sleep has not ended, so no scan has started. The extra 1 ms below ends the
    // sleep, and the scan that follows succeeds.
    m_host.advance(1999ms);
    EXPECT_EQ(window.by_class("scan-state"), nullptr);

    m_host.advance(1ms);
    EXPECT_EQ(window.by_class("az-error"), nullptr);
    EXPECT_EQ(text_of(window.by_class("scan-state")), "sampled just now");
    EXPECT_NE(window.by_text("Follow one value of correlationId"), nullptr);
}

// `finish_grant` prefixes "Grant failed: ", and the panel adds "Scan failed: ". `needs_grant` then
// re-offers the button only when the command's error text holds "403", which only the first case
// does.
TEST_F(HomeScreen, AFailedGrantIsShownAndOffersTheGrantAgainOnlyFor403) {
    const struct {
        std::string standard_error;
        bool offered_again;
    } cases[] = {
        {"ERROR: (AuthorizationFailed) 403 not allowed\n", true},
        {"ERROR: the subscription is disabled\n", false},
    };
    start_gateway(true);
    for (const auto& c : cases) {
        // These two files set the error text and the failing exit status that the grant command
        // answers with, for this case only.
        account::write_file(m_answers / "cosmosdb-sql-role-assignment-create.stderr", c.standard_error);
        account::write_file(m_answers / "cosmosdb-sql-role-assignment-create.exit", "1\n");
        HeadlessWindow& window = open();
        m_host.run_until_idle();
        window.click(window.by_text("Grant myself Data Reader"));
        m_host.run_until_idle();
        std::string expected = c.standard_error;
        // The trailing newline of the error output does not appear in the shown error.
        expected.pop_back();
        EXPECT_EQ(text_of(window.by_class("az-error")), "Scan failed: Grant failed: " + expected);
        EXPECT_EQ(window.by_text("Grant myself Data Reader") != nullptr, c.offered_again) << expected;
        // `finish_grant` returns false, so `grant_access_task` returns before its sleep and no
        // rescan ever starts.
        m_host.advance(5s);  // no scan follows a failed grant
        EXPECT_EQ(window.by_class("scan-state"), nullptr);
        // Each case opens a fresh window, so the next grant reads the new answer files.
        m_host.close(window);
    }
}

TEST_F(HomeScreen, AGrantFollowedByAStillFailingScanKeepsTheFailedPanel) {
    ::unsetenv("AZ_STUB_ROLE_TABLE");  // the assignment succeeds but the gateway never learns of it
    start_gateway(true);
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    const std::string error = text_of(window.by_class("az-error"));
    window.click(window.by_text("Grant myself Data Reader"));
    m_host.run_until_idle();
    // This covers the 2 s sleep after the grant. The rescan runs with `keep` true, so its failure
    // goes to `refresh_error` while the Failed status, and its text, stay as they were.
    m_host.advance(2s);
    EXPECT_EQ(text_of(window.by_class("az-error")), error);
    EXPECT_EQ(text_of(window.by_class("scan-state")), "refresh failed — showing cached");
}

}  // namespace
}  // namespace larkspur::screens::home::testing
