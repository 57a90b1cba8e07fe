// Automation stays off unless the program's environment asks for it; the end-to-end tests
// (tests/e2e) drive the program with it on.
#include "platform/webview/automation.hpp"

#include <gtest/gtest.h>

#include "platform/ui/ui.hpp"
#include "platform/webview/desktop.hpp"
#include "platform/webview/desktop_window.hpp"
#include "platform/webview/test_display.hpp"

namespace larkspur::platform::webview {
namespace {

// The cases cover unset (null), empty, "0", a word, a leading space and "1". Only the exact "1"
// gives true, so the value is compared whole: it is not trimmed and not read as a boolean.
TEST(AutomationTest, OnlyTheValueOneAsksForIt) {
    struct Case {
        const char* value;
        bool asks;
    };
    for (const Case& test : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"true", false},
                             Case{" 1", false}, Case{"1", true}}) {
        // Streaming a null char pointer is undefined, so the message shows "(unset)" in its place.
        EXPECT_EQ(asks_for_automation(test.value), test.asks) << (test.value != nullptr ? test.value : "(unset)");
    }
}

ui::Node render_blank(ui::Scope&, const ui::NoProps&) { return ui::div()("blank"); }
inline constexpr ui::Component<ui::NoProps> Blank{"larkspur::platform::webview::Blank", &render_blank};

TEST(AutomationTest, WindowsAreNotDrivableWithoutTheVariable) {
    // The test only means something when the variable is absent, so it stops at once if the
    // environment sets it.
    ASSERT_EQ(std::getenv(std::string(kAutomationVariable).c_str()), nullptr);
    TestDisplay::get();
    Desktop desktop;
    desktop.set_open_in_browser({});
    DesktopWindow& window =
        desktop.open(ui::WindowConfig{.title = "plain",
                                      .width = 320,
                                      .height = 240,
                                      .data_folder = (TestDisplay::get().folder() / "automation-data").string()},
                     Blank());
    // Waits for the first load, so the view and its context exist in their final state before they
    // are checked.
    ASSERT_TRUE(turn_main_loop_until([&] { return window.page_loaded(); }));
    EXPECT_FALSE(automation_requested());
    // Both must be off: open() calls allow_automation only when automation_requested() is true,
    // and the view's is-controlled-by-automation property comes from the same check.
    EXPECT_FALSE(webkit_web_view_is_controlled_by_automation(window.web_view()));
    EXPECT_FALSE(webkit_web_context_is_automation_allowed(webkit_web_view_get_context(window.web_view())));
}

}  // namespace
}  // namespace larkspur::platform::webview
