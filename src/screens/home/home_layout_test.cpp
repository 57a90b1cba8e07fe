// The top bar of Home and what the main area shows for an account without containers.
#include "screens/home/home_fixture.hpp"

#include "platform/text/text.hpp"

namespace larkspur::screens::home::testing {
namespace {

TEST_F(HomeScreen, TopBarNamesTheAccountAndRunsBackAndTheme) {
    start_gateway();
    m_light.set(true);
    HeadlessWindow& window = open();
    EXPECT_EQ(text_of(window.by_tag("h1")), "larkspur");
    EXPECT_EQ(text_of(window.by_class("account-tag")), "shop-account  (rg-shop)");

    const DomNode* theme = window.by_class("btn-theme");
    EXPECT_EQ(text_of(theme), "🌙");
    EXPECT_EQ(theme->attribute("title"), "Switch to dark mode");
    window.click(theme);
    EXPECT_FALSE(m_light.peek());
    EXPECT_EQ(text_of(window.by_class("btn-theme")), "☀️");
    EXPECT_EQ(window.by_class("btn-theme")->attribute("title"), "Switch to light mode");

    EXPECT_EQ(m_backs, 0);
    window.click(window.by_text("‹ Back"));
    EXPECT_EQ(m_backs, 1);
}

TEST_F(HomeScreen, TabsSwitchWhatTheMainAreaShows) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    EXPECT_TRUE(window.by_text("🔎")->has_class("active"));
    EXPECT_FALSE(window.by_text("⚙")->has_class("active"));
    window.click(window.by_text("⚙"));
    EXPECT_TRUE(window.by_text("⚙")->has_class("active"));
    EXPECT_NE(window.by_class("key-panel"), nullptr);
    EXPECT_NE(window.by_text("Error rules"), nullptr);
    EXPECT_NE(window.by_text("Containers"), nullptr);
    EXPECT_EQ(window.by_class("follow-panel"), nullptr);
}

TEST_F(HomeScreen, AnAccountWithoutContainersOffersNoSetupAndHintsOnTheTraceTab) {
    std::filesystem::remove_all(m_data);
    std::filesystem::create_directories(m_data);
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    EXPECT_EQ(text_of(window.by_class("az-hint")), "No correlation key chosen yet — pick one in Setup ⚙ first.");
    EXPECT_EQ(text_of(window.by_class("scan-state")), "sampled just now");
    window.click(window.by_text("⚙"));
    EXPECT_EQ(window.by_class("key-panel"), nullptr);
    EXPECT_NE(window.by_text("Error rules"), nullptr);
    EXPECT_NE(window.by_text("No databases/containers found in this account."), nullptr);
    EXPECT_FALSE(std::filesystem::exists(services::local_store::scan_cache_path(m_endpoint)));
}

TEST_F(HomeScreen, ErrorRulesAreStoredAndMarkTheTrace) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    window.click(window.by_text("⚙"));
    window.click(window.by_attribute("title", "status"));
    window.input(window.by_attribute("placeholder", "e.g. 3"), " DECLINED ");
    window.click(window.by_text("Add rule"));
    const std::vector<services::local_store::ErrorRule> rules{
        {.field = "status", .display = "status", .value = "DECLINED"}};
    EXPECT_EQ(services::local_store::error_rules_for(m_endpoint), rules);
    EXPECT_EQ(text_of(window.by_class("rule-chip")), "status = DECLINED✕");

    window.click(window.by_text("🔎"));
    follow(window, flow(3));
    m_host.run_until_idle();
    EXPECT_EQ(texts_of(window, "bad"), (std::vector<std::string>{"1 errored"}));
    EXPECT_EQ(window.all_by_class("errored").size(), 1u);
}

// A failure text is as long as what it quotes, here an endpoint that is not a URL (no request
// is made); the screen shows its first thousand characters.
TEST_F(HomeScreen, AFailureTextIsShownCutToAThousandCharacters) {
    m_endpoint = "not a url " + std::string(3000, 'x');
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    const std::string shown = text_of(window.by_class("az-error"));
    EXPECT_TRUE(shown.starts_with("Scan failed: invalid Cosmos endpoint not a url xxx")) << shown;
    EXPECT_TRUE(shown.ends_with("xxx\u2026")) << shown;
    EXPECT_EQ(platform::text::scalar_count(shown), std::string("Scan failed: ").size() + 1000);
}

}  // namespace
}  // namespace larkspur::screens::home::testing
