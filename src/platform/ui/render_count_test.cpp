// Render counts: what a parent's render reaches, counted by component type, only while a count
// is kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/render_count.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using headless::HeadlessHost;

struct LeafProps {
    std::string text;
    bool operator==(const LeafProps&) const = default;
};

Node leaf(Scope&, const LeafProps& props) { return span()(props.text); }

inline constexpr Component<LeafProps> Leaf{"test::Leaf", &leaf};

// Two leaves: the first shows the tick, the second a fixed text.
Node pair(Scope& scope, const NoProps&) {
    auto tick = scope.use_signal(0);
    return div()(button().on_click([tick] { tick.set(tick.peek() + 1); })("tick"),
                 Leaf({.text = std::to_string(tick.read())}), Leaf({.text = "fixed"}));
}

inline constexpr Component<NoProps> Pair{"test::Pair", &pair};

TEST(RenderCount, CountsEachComponentTypeThatRendered) {
    HeadlessHost host;
    RenderCount renders;
    auto& window = host.open(Pair());
    EXPECT_EQ(renders.of("test::Pair"), 1u);
    EXPECT_EQ(renders.of("test::Leaf"), 2u);

    renders.clear();
    window.click(window.by_text("tick"));
    EXPECT_EQ(renders.of("test::Pair"), 1u);
    EXPECT_EQ(renders.of("test::Leaf"), 1u);  // only the leaf whose text changed
    EXPECT_EQ(renders.total(), 2u);
    EXPECT_EQ(renders.of("test::Nothing"), 0u);
}

TEST(RenderCount, CountsNothingWhileNoneIsKept) {
    HeadlessHost host;
    auto& window = host.open(Pair());
    {
        RenderCount renders;
        window.click(window.by_text("tick"));
        EXPECT_EQ(renders.total(), 2u);
    }
    window.click(window.by_text("tick"));  // nothing to count into
    RenderCount later;
    EXPECT_EQ(later.total(), 0u);
    window.click(window.by_text("tick"));
    EXPECT_EQ(later.total(), 2u);
}

}  // namespace
}  // namespace larkspur::platform::ui
