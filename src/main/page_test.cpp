// The window root in a real web view on a virtual display: one style element however often
// the style script runs, the sheet arriving as written, and the first window dark and styled.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "assets/style.hpp"
#include "main/page_scripts.hpp"
#include "main/start_up.hpp"
#include "main/test_environment.hpp"
#include "main/window_root.hpp"
#include "platform/webview/desktop.hpp"
#include "platform/webview/desktop_window.hpp"
#include "platform/webview/test_display.hpp"

namespace larkspur {
namespace {

using platform::webview::Desktop;
using platform::webview::DesktopWindow;
using platform::webview::TestDisplay;
using platform::webview::page_answer;
using platform::webview::turn_main_loop_until;

class PageTest : public RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        TestDisplay::get();
        m_desktop.emplace();
        m_desktop->set_open_in_browser({});
    }
    void TearDown() override {
        m_desktop.reset();
        RootTest::TearDown();
    }

    static std::string page(DesktopWindow& window, const std::string& script) {
        return page_answer(window, script);
    }

    // JSON.stringify's form of a text, for comparing with page answers.
    static std::string quoted(std::string_view text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
            } else {
                out += c;
            }
        }
        return out + "\"";
    }

    std::optional<Desktop> m_desktop;
};

TEST_F(PageTest, TheStyleScriptAddsOneElementAndTheSheetArrivesAsWritten) {
    DesktopWindow& window = m_desktop->open(make_desktop_config("style"), platform::ui::div().cls("blank"));
    const std::string sheet = "a::after { content: \"`${x}` \\2014\"; }\n/* ` ${ } $ { \\ */";
    page(window, style_script(sheet));
    page(window, style_script("b { color: red; }"));
    page(window, style_script(sheet));
    EXPECT_EQ(page(window, "document.querySelectorAll('style').length"), "1");
    EXPECT_EQ(page(window, "document.getElementById('larkspur-css').parentNode === document.head"), "true");
    EXPECT_EQ(page(window, "document.getElementById('larkspur-css').textContent"), quoted(sheet));
}

TEST_F(PageTest, TheFirstWindowIsStyledDarkAndShowsWelcome) {
    ::setenv(std::string(kDisableUpdateCheckVariable).c_str(), "", 1);
    DesktopWindow& window = m_desktop->open(make_desktop_config(first_window_title()), launch_root());
    ASSERT_TRUE(turn_main_loop_until([&] { return page(window, "document.querySelectorAll('.welcome h1').length") == "1"; }));
    EXPECT_EQ(window.title(), "larkspur 0.1.14");
    EXPECT_EQ(page(window, "document.querySelector('.welcome h1').textContent"), R"("larkspur")");
    EXPECT_EQ(page(window, "document.body.className"), R"("")");
    EXPECT_EQ(page(window, "document.querySelectorAll('#larkspur-css').length"), "1");
    // A template literal reads CRLF line ends as LF; every other byte arrives as it is.
    std::string sheet(assets::kStyleSheet);
    std::erase(sheet, '\r');
    EXPECT_EQ(page(window, "document.getElementById('larkspur-css').textContent"), quoted(sheet));
    // The dark page background and the accent of the heading.
    EXPECT_EQ(page(window, "getComputedStyle(document.body).backgroundColor"), "\"rgb(26, 20, 16)\"");
    EXPECT_EQ(page(window, "getComputedStyle(document.querySelector('.welcome h1')).color"),
              "\"rgb(255, 167, 38)\"");
}

}  // namespace
}  // namespace larkspur
