// The page interpreter's deferred parts, in real windows: rows whose inside a page script asks
// to be left out at first end up, once built, as the same page as rows made whole, through
// every change the program makes before and after, and their events reach the program.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.hpp"
#include "platform/webview/desktop.hpp"
#include "platform/webview/desktop_window.hpp"
#include "platform/webview/test_display.hpp"

namespace larkspur::platform::webview {
namespace {

struct Grid {
    bool shown = false;
    int version = 0;
    int rows_in_last = 5;
    int selected = -1;
    bool operator==(const Grid&) const = default;
};

// Lanes of like rows: every row is an instance of one shape, and lanes of as many rows are
// instances of a shape holding rows, so rows are parts at the top and inside.
ui::Node render_grid(ui::Scope& cx, const ui::NoProps&) {
    auto grid = cx.use_signal(Grid{});
    auto clicked = cx.use_signal(std::string{});
    const Grid now = grid.read();
    std::vector<ui::Node> lanes;
    for (int lane = 0; lane < (now.shown ? 4 : 0); ++lane) {
        ui::Element body = ui::div().cls("body");
        const int rows = lane == 3 ? now.rows_in_last : 5;
        for (int row = 0; row < rows; ++row) {
            const std::string name = std::to_string(lane) + "." + std::to_string(row);
            const bool selected = lane * 10 + row == now.selected;
            body(ui::div()
                     .cls(selected ? "row selected" : "row")
                     .title("row " + name + " v" + std::to_string(now.version))
                     .on_click([clicked, name] { clicked.set(name); })(
                         ui::div().cls("label")("label " + name + " v" + std::to_string(now.version)),
                         ui::div().cls("fact").title("fact of " + name)(ui::span()("fact " + name))));
        }
        lanes.push_back(ui::div().cls("lane")(
            ui::div().cls("head")("lane " + std::to_string(lane) + " v" + std::to_string(now.version)),
            std::move(body)));
    }
    return ui::div().cls("grid")(
        ui::button().cls("show").on_click([grid] { grid.write([](Grid& g) { g.shown = true; }); })("show"),
        ui::button().cls("bump").on_click([grid] { grid.write([](Grid& g) { ++g.version; }); })("bump"),
        ui::button().cls("select").on_click(
            [grid] { grid.write([](Grid& g) { g.selected = g.selected == 12 ? 31 : 12; }); })("select"),
        ui::button().cls("drop").on_click([grid] { grid.write([](Grid& g) { --g.rows_in_last; }); })("drop"),
        ui::span().cls("clicked")(clicked.read()), ui::div().cls("lanes")(std::move(lanes)));
}
inline constexpr ui::Component<ui::NoProps> GridView{"larkspur::platform::webview::GridView", &render_grid};

constexpr const char* kDeferRows = "window.larkspur.deferShapes((model) => model.classList.contains('row'));";
constexpr const char* kBuildAll =
    "for (const row of document.querySelectorAll('.row')) window.larkspur.build(row);"
    "document.querySelector('.lanes').innerHTML";
constexpr const char* kEmptyRows = "[...document.querySelectorAll('.row')].filter((row) => !row.firstChild).length";

class DeferredPartsTest : public ::testing::Test {
 protected:
    void SetUp() override { TestDisplay::get(); }

    static std::string page(DesktopWindow& window, const std::string& script) { return page_answer(window, script); }
    // Clicks a button in both windows and waits for the change to reach both pages.
    static void click_both(DesktopWindow& whole, DesktopWindow& deferred, const std::string& button,
                           const std::string& check, const std::string& expected) {
        for (DesktopWindow* window : {&whole, &deferred}) {
            page(*window, "document.querySelector('." + button + "').click();");
            ASSERT_TRUE(page_eventually(*window, check, expected)) << button;
        }
    }
};

TEST_F(DeferredPartsTest, RowsBuiltLaterAreTheRowsMadeWhole) {
    Desktop desktop;
    desktop.set_open_in_browser({});
    DesktopWindow& whole = desktop.open(test_window_config("whole"), GridView());
    DesktopWindow& deferred = desktop.open(test_window_config("deferred"), GridView());
    ASSERT_TRUE(page_eventually(whole, "document.querySelectorAll('.grid').length", "1"));
    ASSERT_TRUE(page_eventually(deferred, "document.querySelectorAll('.grid').length", "1"));
    // The page script first, then the rows, as a trace arrives after its screen.
    page(deferred, kDeferRows);
    click_both(whole, deferred, "show", "document.querySelectorAll('.row').length", "20");
    EXPECT_EQ(page(whole, kEmptyRows), "0");
    // Rows of the first two lanes are instances on their own; those of the last two are inside
    // instances of a lane. The first two rows and the first two lanes are written out whole.
    EXPECT_EQ(page(deferred, kEmptyRows), "18");

    // A row not built hears its clicks; one built on asking hears them inside too.
    page(deferred, "document.querySelectorAll('.row')[13].click();");
    EXPECT_TRUE(page_eventually(deferred, "document.querySelector('.clicked').textContent", R"("2.3")"));
    page(deferred,
         "const row = document.querySelectorAll('.row')[17]; window.larkspur.build(row);"
         "row.querySelector('.label').click();");
    EXPECT_TRUE(page_eventually(deferred, "document.querySelector('.clicked').textContent", R"("3.2")"));
    EXPECT_EQ(page(deferred, kEmptyRows), "17");

    // A row removed from a lane not learnt, texts and attributes changed inside rows not built
    // (their lanes learnt for their heads' texts), classes of their elements: then every row
    // built, and the pages are alike.
    click_both(whole, deferred, "drop", "document.querySelectorAll('.row').length", "19");
    click_both(whole, deferred, "bump", "document.querySelector('.row').title", R"("row 0.0 v1")");
    click_both(whole, deferred, "select", "document.querySelectorAll('.row.selected').length", "1");
    click_both(whole, deferred, "select", "window.larkspur.attribute(document.querySelector('.row.selected'), 'title')",
               R"("row 3.1 v1")");
    // A row not built holds only its class and listeners; the page keeps its other attributes.
    EXPECT_EQ(page(deferred, "document.querySelector('.row.selected').attributes.length"), "1");
    EXPECT_EQ(page(whole, "document.querySelector('.row.selected').attributes.length"), "2");
    page(deferred, "window.larkspur.build(document.querySelectorAll('.row')[11]);");
    click_both(whole, deferred, "bump", "document.querySelector('.row').title", R"("row 0.0 v2")");
    EXPECT_NE(page(deferred, kEmptyRows), "0");
    const std::string built = page(deferred, kBuildAll);
    EXPECT_EQ(page(deferred, kEmptyRows), "0");
    EXPECT_EQ(built, page(whole, kBuildAll));
    EXPECT_NE(built.find("label 2.4 v2"), std::string::npos);
    EXPECT_EQ(built.find("3.4"), std::string::npos);

    page(deferred, "document.querySelectorAll('.row')[16].querySelector('.fact span').click();");
    EXPECT_TRUE(page_eventually(deferred, "document.querySelector('.clicked').textContent", R"("3.1")"));
}

}  // namespace
}  // namespace larkspur::platform::webview
