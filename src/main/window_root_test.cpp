// Tests of WindowRoot in the headless host: the screen it chooses, the style and theme
// scripts, the update banner on the manual clock, and going back from an account.
#include "main/window_root.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "assets/style.hpp"
#include "main/page_scripts.hpp"
#include "main/start_up.hpp"
#include "main/test_environment.hpp"
#include "platform/folders/fake_portal.hpp"
#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/render_count.hpp"
#include "screens/trace_view/keep_in_view.hpp"
#include "screens/trace_view/lanes_in_view.hpp"

namespace larkspur {
namespace {

using namespace std::chrono_literals;
using platform::ui::headless::HeadlessHost;
using platform::ui::headless::HeadlessWindow;
using services::local_store::CosmosAccount;
using update_check::UpdateInfo;

// The account that open_account_window is given in the account-window tests; its name is what the
// account window's title and account tag show.
const CosmosAccount kAccount{.name = "prod-eu",
                             .resourceGroup = "rg-prod",
                             .documentEndpoint = "https://127.0.0.1:1/",
                             .subscription_id = "sub-1"};
// A release whose version is above kVersion ("0.1.14", as the window titles show), so a fetch that
// returns it gives the banner; its link becomes the Download href.
const UpdateInfo kNewer{.version = "v0.1.15", .tag = "release-0.1.15", .link = "https://larkspur.dev/en/apps"};

// What theme_script(false) must produce; the first window's second script equals it when no light
// preference is found.
const std::string kDarkScript =
    "{const b=document.body;b.className='theme-switch';getComputedStyle(b).color;b.className='';}";
// What theme_script(true) must produce; it differs from the dark script only in the 'light' class
// it leaves on the body.
const std::string kLightScript =
    "{const b=document.body;b.className='light theme-switch';getComputedStyle(b).color;b.className='light';}";

class WindowRootTest : public RootTest {
 protected:
    // Every call opens one more window on the same host, with no account, so each gets its own
    // update check.
    HeadlessWindow& open_first() { return m_host.open(launch_root(), make_desktop_config(first_window_title())); }

    // The headless host runs windows on a manual clock: timers, and so the update check, fire only
    // through advance or run_until_idle.
    HeadlessHost m_host;
};

// Pure functions, so no fixture or window is needed.
TEST(StyleScript, TheSheetTravelsEscapedInATemplateLiteral) {
    const std::string prefix =
        "if(!document.getElementById('larkspur-css')){var s=document.createElement('style');"
        "s.id='larkspur-css';s.textContent=`";
    const std::string suffix = "`;document.head.appendChild(s);}";
    // Each case pairs a sheet with its expected escaping: backticks, "${" and backslashes get a
    // backslash, while a lone "$" or "{" stays, e.g. "`${`" becomes "\`\${\`".
    const struct {
        std::string sheet;
        std::string escaped;
    } cases[] = {
        {"body { color: red; }\r\n", "body { color: red; }\r\n"},
        {"a::after { content: '`'; }", "a::after { content: '\\`'; }"},
        {"/* ${x} and $ and { */", "/* \\${x} and $ and { */"},
        {"`${`", "\\`\\${\\`"},
        {"b::before { content: '\\2014'; }", "b::before { content: '\\\\2014'; }"},
    };
    // The streamed sheet names the failing case.
    for (const auto& c : cases) EXPECT_EQ(style_script(c.sheet), prefix + c.escaped + suffix) << c.sheet;
    EXPECT_EQ(theme_script(false), kDarkScript);
    EXPECT_EQ(theme_script(true), kLightScript);
}

TEST_F(WindowRootTest, TheFirstWindowShowsWelcomeStyledInTheDarkTheme) {
    HeadlessWindow& window = open_first();
    EXPECT_EQ(window.title(), "larkspur 0.1.14");
    ASSERT_NE(window.by_class("welcome"), nullptr) << window.body().to_markup();
    EXPECT_EQ(window.by_tag("h1")->text_content(), "larkspur");
    EXPECT_EQ(window.by_class("update-banner"), nullptr);
    // The style sheet as it is (it holds no character that needs escaping), then the theme.
    EXPECT_EQ(window.scripts(), (std::vector<std::string>{style_script(assets::kStyleSheet), kDarkScript}));
    // The sheet must appear verbatim, so any escape added to it would fail here.
    EXPECT_NE(window.scripts()[0].find(std::string(assets::kStyleSheet)), std::string::npos);
}

TEST_F(WindowRootTest, AnExplicitLightPreferenceGivesTheLightClass) {
    // The portal answers under the test home's bus, so detect_light_theme, run when WindowRoot
    // first renders, reports a light preference.
    platform::folders::FakePortal portal(m_home.root() / "bus", platform::folders::FakePortal::Mode::Answer);
    portal.answer(2);
    HeadlessWindow& window = open_first();
    EXPECT_EQ(window.scripts().back(), kLightScript);
}

TEST_F(WindowRootTest, ANewerReleaseShowsTheBannerAfterThreeSecondsUntilDismissed) {
    offer(kNewer);
    HeadlessWindow& window = open_first();
    // One millisecond short of kUpdateCheckDelay: the check has not started, so no fetch and no
    // banner yet.
    m_host.advance(2999ms);
    EXPECT_EQ(fetches(), 0);
    EXPECT_EQ(window.by_class("update-banner"), nullptr);
    // Reaching 3000 ms starts the fetch; the headless host completes it within this same advance.
    m_host.advance(1ms);
    EXPECT_EQ(fetches(), 1);
    const auto* banner = window.by_class("update-banner");
    ASSERT_NE(banner, nullptr) << window.body().to_markup();
    EXPECT_EQ(banner->by_class("update-banner-text")->text_content(),
              "larkspur v0.1.15 is available (you have 0.1.14).");
    EXPECT_EQ(banner->by_tag("strong")->text_content(), "v0.1.15");
    const auto* link = banner->by_class("update-banner-link");
    EXPECT_EQ(link->tag, "a");
    EXPECT_EQ(link->attribute("href"), "https://larkspur.dev/en/apps");
    EXPECT_EQ(link->attribute("target"), "_blank");
    EXPECT_EQ(link->text_content(), "Download");
    // The banner stands above the screen.
    EXPECT_EQ(window.body().children.front()->attribute("class"), "update-banner");

    // Dismissing only sets banner_dismissed; update_info keeps the release, which is why the
    // banner stays hidden afterwards.
    window.click(banner->by_class("update-banner-dismiss"));
    EXPECT_EQ(window.by_class("update-banner"), nullptr);
    // A long wait proves the check runs once per window, not on a repeating timer.
    m_host.advance(60s);
    EXPECT_EQ(window.by_class("update-banner"), nullptr);
    EXPECT_EQ(fetches(), 1);
    // Only the first render styled the page.
    EXPECT_EQ(window.scripts().size(), 2u);
}

TEST_F(WindowRootTest, NoBannerWhenTheFetchFindsNothingOrFails) {
    // Each pass opens a new first window, so each makes one fetch, two in all.
    for (const bool failing : {false, true}) {
        if (failing) {
            offer_failing_fetch();
        } else {
            offer(std::nullopt);
        }
        HeadlessWindow& window = open_first();
        m_host.advance(10s);
        EXPECT_EQ(window.by_class("update-banner"), nullptr) << (failing ? "failing" : "nothing newer");
        EXPECT_NE(window.by_class("welcome"), nullptr);
    }
    EXPECT_EQ(fetches(), 2);
}

TEST_F(WindowRootTest, DisableUpdateCheckWithAnyValueSendsNoRequest) {
    offer(kNewer);
    const struct {
        const char* value;
        int fetches;
    } cases[] = {{"", 0}, {"1", 0}, {"\xff", 1}};  // a value that is not text counts as unset
    // fetches() counts across every window of the fixture, so the expectation accumulates: 0 after
    // "", 0 after "1", 1 after "\xff".
    int expected = 0;
    for (const auto& c : cases) {
        ::setenv(std::string(kDisableUpdateCheckVariable).c_str(), c.value, 1);
        HeadlessWindow& window = open_first();
        m_host.advance(10s);
        expected += c.fetches;
        EXPECT_EQ(fetches(), expected) << "DISABLE_UPDATE_CHECK=" << c.value;
        EXPECT_EQ(window.by_class("update-banner") != nullptr, c.fetches == 1);
    }
}

TEST_F(WindowRootTest, AnAccountOpensInItsOwnWindowAndBackKeepsBannerThemeAndTitle) {
    platform::folders::FakePortal portal(m_home.root() / "bus", platform::folders::FakePortal::Mode::Answer);
    portal.answer(2);
    offer(kNewer);
    HeadlessWindow& first = open_first();
    // open_account_window returns before the new window exists; run_until_idle lets the host
    // create and render it.
    open_account_window(first.window(), kAccount);
    m_host.run_until_idle();
    ASSERT_EQ(m_host.window_count(), 2u);
    HeadlessWindow& account_window = m_host.window(1);
    EXPECT_EQ(account_window.title(), "larkspur 0.1.14 — prod-eu");
    EXPECT_EQ(account_window.config(), make_desktop_config("larkspur 0.1.14 — prod-eu"));
    // The data folder lies under the test home, so no real profile is touched.
    EXPECT_EQ(account_window.config().data_folder, (m_home.root() / "data" / "larkspur").string());
    ASSERT_NE(account_window.by_class("btn-back"), nullptr) << account_window.body().to_markup();
    EXPECT_EQ(account_window.by_class("account-tag")->text_content(), "prod-eu  (rg-prod)");
    EXPECT_NE(first.by_class("welcome"), nullptr);

    // Both windows were opened at the same clock time, so three seconds bring both checks and both
    // banners.
    m_host.advance(3s);
    ASSERT_NE(account_window.by_class("update-banner"), nullptr);
    // Each window has its own banner: dismissing one leaves the other.
    first.click(first.by_class("update-banner-dismiss"));
    EXPECT_EQ(first.by_class("update-banner"), nullptr);
    EXPECT_NE(account_window.by_class("update-banner"), nullptr);

    // Kept to show that going back evaluates no further scripts.
    const auto scripts_before = account_window.scripts();
    // The style sheet and the theme, then Home's: the trace's page scripts, before any trace.
    EXPECT_EQ(scripts_before,
              (std::vector<std::string>{style_script(assets::kStyleSheet), kLightScript,
                                        std::string(screens::trace_view::keep_selected_in_view_script()),
                                        std::string(screens::trace_view::lanes_in_view_script())}));
    // Back only clears open_account: the root stays mounted, so its banner, theme signal and
    // scripts survive and only the screen switches to Welcome.
    account_window.click(account_window.by_text("‹ Back"));
    EXPECT_NE(account_window.by_class("welcome"), nullptr) << account_window.body().to_markup();
    EXPECT_EQ(account_window.by_class("btn-back"), nullptr);
    EXPECT_NE(account_window.by_class("update-banner"), nullptr);
    EXPECT_EQ(account_window.scripts(), scripts_before);
    EXPECT_EQ(account_window.title(), "larkspur 0.1.14 — prod-eu");
    m_host.advance(10s);
    // One fetch per window; going back re-renders WindowRoot but does not run its update hook
    // again.
    EXPECT_EQ(fetches(), 2);
}

TEST_F(WindowRootTest, TheBannerComingAndGoingLeavesTheAccountScreenAsItIs) {
    offer(kNewer);
    HeadlessWindow& first = open_first();
    open_account_window(first.window(), kAccount);
    m_host.run_until_idle();  // the account screen's opening scan has failed: no az to be found
    HeadlessWindow& account_window = m_host.window(1);
    // The az-error element shows Home's state; it must still be there after the banner changes.
    ASSERT_NE(account_window.by_class("az-error"), nullptr) << account_window.body().to_markup();

    // Counts renders from here on, leaving out the opening renders.
    platform::ui::RenderCount renders;
    m_host.advance(3s);
    ASSERT_NE(account_window.by_class("update-banner"), nullptr);
    account_window.click(account_window.by_class("update-banner-dismiss"));
    EXPECT_EQ(account_window.by_class("update-banner"), nullptr);
    // Home rendered no more times, because go_back is the same callback at each WindowRoot render
    // and its props compare equal.
    EXPECT_EQ(renders.of("larkspur::WindowRoot"), 3u);  // the banners came, one went
    EXPECT_EQ(renders.of("larkspur::screens::home::Home"), 0u);
    EXPECT_NE(account_window.by_class("az-error"), nullptr);
}

TEST_F(WindowRootTest, EveryOpeningOpensAnotherWindow) {
    HeadlessWindow& first = open_first();
    // An empty name still yields a window; its title ends in the separator and a space.
    const CosmosAccount nameless{
        .name = "", .resourceGroup = "rg", .documentEndpoint = "https://x/", .subscription_id = ""};
    open_account_window(first.window(), nameless);
    // The same account opened twice gives two windows, since nothing looks for a window already
    // holding it.
    open_account_window(first.window(), nameless);
    m_host.run_until_idle();
    ASSERT_EQ(m_host.window_count(), 3u);
    // Windows 1 and 2 are the account windows; window 0 is the first one.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(m_host.window(i).title(), "larkspur 0.1.14 — ");
        EXPECT_NE(m_host.window(i).by_class("btn-back"), nullptr);
    }
    EXPECT_NE(first.by_class("welcome"), nullptr);
}

}  // namespace
}  // namespace larkspur
