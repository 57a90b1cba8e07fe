// The README's example component and its test, kept here so that the README stays true.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace {

namespace ui = larkspur::platform::ui;
using namespace std::chrono_literals;

// The defaulted equality compares label, light and on_done; Component needs props with operator==
// and a copy constructor.
struct CounterProps {
    std::string label{};
    ui::Signal<bool> light{};
    ui::Callback<int> on_done{};
    bool operator==(const CounterProps&) const = default;
};

// Waits 1400 ms on the host's clock, then zeroes the count. The test advances 1399 ms and then 1
// ms, so the reset lands exactly at 1400.
ui::Task reset_later(ui::Signal<int> clicks) {
    co_await ui::sleep(std::chrono::milliseconds(1400));
    clicks.set(0);
}

ui::Node render_counter(ui::Scope& cx, const CounterProps& props) {
    auto clicks = cx.use_signal(0);
    auto doubled = cx.use_memo([clicks] { return clicks.read() * 2; });
    // The test expects one log for each value the count takes: 0 at mount, 1 after the click, then
    // 0 after the reset.
    cx.use_effect(
        [&cx, clicks] { cx.window().evaluate_script("console.log(" + std::to_string(clicks.read()) + ");"); });

    const bool light = props.light.read();
    return ui::div().cls(light ? "counter light" : "counter")(
        ui::span().cls("counter-label")(props.label),
        ui::button().cls("btn-primary").disabled(clicks.read() >= 10).on_click([clicks] {
            // The test's single click makes the count 1, so the meta line reads "1 clicks, doubled
            // 2".
            clicks.set(clicks.peek() + 1);
        })("+1"),
        ui::button().cls("btn").on_click([&cx, clicks, done = props.on_done] {
            done(clicks.peek());
            // The reset runs later as a task of this component, so done_with keeps the 1 it
            // received.
            cx.spawn(reset_later(clicks));
        })("done"),
        ui::p().cls("meta")(std::to_string(clicks.read()) + " clicks, doubled " + std::to_string(doubled.read())),
        clicks.read() > 0 ? ui::Node(ui::span().cls("chip")("clicked")) : ui::nothing());
}

// Placing Counter(props) makes a component node that renders through render_counter.
inline constexpr ui::Component<CounterProps> Counter{"larkspur::screens::demo::Counter", &render_counter};

TEST(ReadmeExample, CounterClicksAndResets) {
    ui::headless::HeadlessHost host;
    int done_with = -1;
    auto& window =
        host.open(Counter({.label = "a", .light = ui::Signal<bool>(false), .on_done = [&](int n) { done_with = n; }}));
    window.click(window.by_text("+1"));
    EXPECT_EQ(window.by_class("meta")->text_content(), "1 clicks, doubled 2");
    EXPECT_NE(window.by_class("chip"), nullptr);
    window.click(window.by_text("done"));
    EXPECT_EQ(done_with, 1);
    // At 1399 ms the sleep has not ended, so the count is still 1.
    host.advance(1399ms);
    EXPECT_EQ(window.by_class("meta")->text_content(), "1 clicks, doubled 2");
    // One more millisecond reaches 1400 and lets reset_later run. The chip is gone again because
    // the count is 0.
    host.advance(1ms);
    EXPECT_EQ(window.by_class("meta")->text_content(), "0 clicks, doubled 0");
    EXPECT_EQ(window.by_class("chip"), nullptr);
    EXPECT_EQ(window.scripts(), (std::vector<std::string>{"console.log(0);", "console.log(1);", "console.log(0);"}));
}

}  // namespace
