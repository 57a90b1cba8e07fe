// Real windows on a virtual display: the page interpreter applies the framework's edits,
// events come back to the handlers, links stay out of the window, windows open and close.
#include "platform/webview/desktop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.hpp"
#include "platform/webview/desktop_window.hpp"
#include "platform/webview/test_display.hpp"

namespace larkspur::platform::webview {
namespace {

// Declared ahead of its definition because the "open" button's handler creates another Probe
// inside render_probe.
ui::Node render_probe(ui::Scope& cx, const ui::NoProps&);
inline constexpr ui::Component<ui::NoProps> Probe{"larkspur::platform::webview::Probe", &render_probe};

ui::Node render_probe(ui::Scope& cx, const ui::NoProps&) {
    auto typed = cx.use_signal(std::string{});
    auto key = cx.use_signal(std::string{});
    auto clicks = cx.use_signal(0);
    auto shown = cx.use_signal(true);
    // The script reaches the page through the window's evaluate_script; the test reads dataset.ran
    // back to see that it ran.
    cx.use_effect([&cx] { cx.window().evaluate_script("document.body.dataset.ran = 'yes';"); });
    // Each element tests one path: input and keydown events back to signals, counted clicks, a
    // node toggled in and out, properties (disabled, select value), links that must leave the
    // window, and handlers that call the window host.
    return ui::div().cls("probe")(
        ui::input()
            .cls("field")
            .value(typed.read())
            .on_input([typed](const ui::Event& event) { typed.set(event.value); })
            .on_keydown([key](const ui::Event& event) { key.set(event.key); }),
        ui::span().cls("typed")(typed.read()), ui::span().cls("key")(key.read()),
        ui::button().cls("count").on_click([clicks] { clicks.set(clicks.peek() + 1); })(std::to_string(clicks.read())),
        ui::button().cls("toggle").on_click([shown] { shown.set(!shown.peek()); })("toggle"),
        shown.read() ? ui::Node(ui::p().cls("shown")("<b>not markup</b>")) : ui::nothing(),
        ui::button().cls("off").disabled(true)("off"),
        ui::select().cls("choice").value("b")(ui::option().value("a")("A"), ui::option().value("b")("B")),
        ui::a().cls("out").attr("href", "https://example.invalid/").attr("target", "_blank")("out"),
        ui::a().cls("away").attr("href", "https://example.invalid/away")("away"),
        ui::button().cls("rename").on_click([&cx] { cx.window().set_title("renamed"); })("rename"),
        ui::button().cls("copy").on_click([&cx] { (void)cx.window().set_clipboard("copied ✓"); })("copy"),
        ui::button().cls("open").on_click([&cx] { cx.window().open_window(test_window_config("second"), Probe()); })(
            "open"));
}

// Every test replaces the browser: a test must never start one.
class DesktopTest : public ::testing::Test {
 protected:
    // Every test needs the shared virtual display before a Desktop is made.
    void SetUp() override { TestDisplay::get(); }

    // The answer is the script's result as JSON, so a number comes back as 2 and a string as "b"
    // with its quotes.
    static std::string page(DesktopWindow& window, const std::string& script) { return page_answer(window, script); }
};

TEST_F(DesktopTest, ThePageShowsTheTreeAndSendsItsEventsBack) {
    Desktop desktop;
    desktop.set_open_in_browser({});
    DesktopWindow& window = desktop.open(test_window_config("probe"), Probe());
    // Pages load asynchronously, so each test waits for the root element before checking anything.
    ASSERT_TRUE(page_eventually(window, "document.querySelectorAll('.probe').length", "1"));
    EXPECT_EQ(window.title(), "probe");

    // Texts are text nodes, never markup; properties are properties; scripts ran in order.
    EXPECT_EQ(page(window, "document.querySelector('.shown').textContent"), R"("<b>not markup</b>")");
    // No children means the angle brackets stayed text and no b element was parsed.
    EXPECT_EQ(page(window, "document.querySelector('.shown').children.length"), "0");
    EXPECT_EQ(page(window, "document.querySelector('.off').disabled"), "true");
    EXPECT_EQ(page(window, "document.querySelector('.choice').value"), R"("b")");
    EXPECT_EQ(page(window, "document.body.dataset.ran"), R"("yes")");

    // The button's own text is the count, so "2" shows that both clicks came back and caused a new
    // render.
    page(window, "document.querySelector('.count').click(); document.querySelector('.count').click();");
    EXPECT_TRUE(page_eventually(window, "document.querySelector('.count').textContent", R"("2")"));

    // Sets the value directly and fires the events by hand, as typing would; the é checks that
    // text beyond ASCII survives the round trip both ways.
    page(window,
         "const f = document.querySelector('.field'); f.value = 'h\u00e9llo';"
         "f.dispatchEvent(new Event('input', {bubbles: true}));"
         "f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));");
    EXPECT_TRUE(page_eventually(window, "document.querySelector('.typed').textContent", "\"h\u00e9llo\""));
    EXPECT_TRUE(page_eventually(window, "document.querySelector('.key').textContent", R"("Enter")"));
    // The field still holds the typed value after the render that sets its value from the signal.
    EXPECT_EQ(page(window, "document.querySelector('.field').value"), "\"h\u00e9llo\"");

    // The first toggle removes the paragraph and the second brings it back.
    page(window, "document.querySelector('.toggle').click();");
    EXPECT_TRUE(page_eventually(window, "document.querySelectorAll('.shown').length", "0"));
    page(window, "document.querySelector('.toggle').click();");
    EXPECT_TRUE(page_eventually(window, "document.querySelectorAll('.shown').length", "1"));

    page(window, "document.querySelector('.rename').click();");
    // The title is read back from GTK, polling because the click reaches the handler only through
    // the main loop.
    EXPECT_TRUE(turn_main_loop_until([&] { return window.title() == "renamed"; }));
    page(window, "document.querySelector('.copy').click();");
    // gtk_clipboard_wait_for_text returns an owned copy or null; it is freed on every try.
    EXPECT_TRUE(turn_main_loop_until([] {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        const bool copied = text != nullptr && std::string(text) == "copied ✓";
        g_free(text);
        return copied;
    }));
    // The window's data folder exists on disk after a window has used it.
    EXPECT_TRUE(std::filesystem::exists(test_window_config("").data_folder));
}

TEST_F(DesktopTest, LinksGoToTheBrowserAndNeverNavigateTheWindow) {
    Desktop desktop;
    std::vector<std::string> opened;
    desktop.set_open_in_browser([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
    DesktopWindow& window = desktop.open(test_window_config("links"), Probe());
    ASSERT_TRUE(page_eventually(window, "document.querySelectorAll('.probe').length", "1"));
    // .out has target "_blank" and .away is a plain link; both must reach the recording callback.
    page(window, "document.querySelector('.out').click(); document.querySelector('.away').click();");
    // Give a navigation time to happen, then check that none did.
    page(window, "document.querySelector('.count').click();");
    // The count click is handled after the link clicks, so once "1" shows, any navigation they
    // caused would already have started.
    EXPECT_TRUE(page_eventually(window, "document.querySelector('.count').textContent", R"("1")"));
    // The page is still the starting about:blank, and no window was opened for the links.
    EXPECT_EQ(page(window, "location.href"), R"("about:blank")");
    EXPECT_EQ(page(window, "document.querySelectorAll('.probe').length"), "1");
    EXPECT_EQ(desktop.window_count(), 1u);
    // Recorded in click order, each as the full address.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/", "https://example.invalid/away"}));
}

TEST_F(DesktopTest, WindowsOpenFromAHandlerAndTheLoopEndsWithTheLast) {
    Desktop desktop;
    desktop.set_open_in_browser({});
    DesktopWindow& first = desktop.open(test_window_config("first"), Probe());
    ASSERT_TRUE(page_eventually(first, "document.querySelectorAll('.probe').length", "1"));
    page(first, "document.querySelector('.open').click();");
    // The handler calls open_window, which goes through open_later, so the second window appears
    // only after the main loop turns.
    ASSERT_TRUE(turn_main_loop_until([&] { return desktop.window_count() == 2; }));
    DesktopWindow& second = desktop.window(1);
    EXPECT_EQ(second.title(), "second");
    EXPECT_TRUE(page_eventually(second, "document.querySelectorAll('.probe').length", "1"));

    // Closing the windows ends run(); a stuck loop is stopped by the guard and fails the test.
    bool guard_fired = false;
    // If run() never returns because the last close did not quit the loop, this quits it after 20
    // seconds and sets the flag that fails the test.
    const guint guard = g_timeout_add_seconds(
        20,
        [](gpointer fired) {
            *static_cast<bool*>(fired) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &guard_fired);
    // The array lives in this frame through run(), so the idle callback can still read it.
    GtkWindow* windows[] = {first.gtk_window(), second.gtk_window()};
    // Destroying from an idle callback happens inside run(), so the erasures posted by closed()
    // run while m_running is true, and the second one quits gtk_main.
    g_idle_add(
        [](gpointer list) {
            for (GtkWindow* window : {static_cast<GtkWindow**>(list)[0], static_cast<GtkWindow**>(list)[1]}) {
                gtk_widget_destroy(GTK_WIDGET(window));
            }
            return G_SOURCE_REMOVE;
        },
        windows);
    // Returns when the last window has been erased.
    desktop.run();
    EXPECT_FALSE(guard_fired);
    // Removed only when it did not fire; once fired, it returned G_SOURCE_REMOVE and is already
    // gone.
    if (!guard_fired) g_source_remove(guard);
    EXPECT_EQ(desktop.window_count(), 0u);
}

}  // namespace
}  // namespace larkspur::platform::webview
