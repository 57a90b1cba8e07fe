// Pictures of the account window for people to look at: the Setup tab, a drawn trace and the
// document panel. Taken only when LARKSPUR_SCREENSHOT_DIR names a folder (scripts/screenshot-home).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"

namespace larkspur::tests::e2e {
namespace {

// Software rendering paints a moment after the page changed; a picture waits for it.
std::expected<void, std::string> picture(Harness& harness, const std::filesystem::path& file) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return harness.screenshot(file);
}

TEST_F(EndToEndTest, ScreenshotsOfTheAccountWindow) {
    const char* folder = std::getenv("LARKSPUR_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "LARKSPUR_SCREENSHOT_DIR is not set";
    const std::filesystem::path out(folder);
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));

    ASSERT_TRUE(page().click(".topbar-tab[title^='Setup']"));
    ASSERT_TRUE(page().shows(".key-panel .chip", "containers sampled"));
    auto setup = picture(harness(), out / "home-setup.png");
    ASSERT_TRUE(setup) << setup.error();

    ASSERT_TRUE(page().click(".topbar-tab[title^='Trace']"));
    ASSERT_TRUE(page().type(".follow-panel input[type='text']", kDeclinedOrder + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "6 reached", Match::Exact));
    auto trace = picture(harness(), out / "home-trace.png");
    ASSERT_TRUE(trace) << trace.error();

    ASSERT_TRUE(page().click(".lane.reached .block[title='payment.declined']"));
    ASSERT_TRUE(page().shows(".doc-panel .doc-head h3", "payment.declined", Match::Exact));
    auto document = picture(harness(), out / "home-document.png");
    ASSERT_TRUE(document) << document.error();
}

}  // namespace
}  // namespace larkspur::tests::e2e
