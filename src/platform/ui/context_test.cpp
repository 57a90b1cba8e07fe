// Context: a value a component provides to its subtree, read by descendants at any depth, in
// renders and in handlers; the nearest provider wins, and one is made once per provider.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using headless::HeadlessHost;

struct Greeting {
    std::string text;
};

int g_greetings_made = 0;

// Reads the greeting at render and again from its button's handler.
Node reader(Scope& cx, const NoProps&) {
    auto clicked = cx.use_signal<std::string>("");
    const Greeting* greeting = cx.context<Greeting>();
    return div()(span().cls("rendered")(greeting ? greeting->text : "none"), button().on_click([&cx, clicked] {
        const Greeting* now = cx.context<Greeting>();
        clicked.set(now ? now->text : "none");
    })("ask"),
                 span().cls("clicked")(clicked.read()));
}
inline constexpr Component<NoProps> Reader{"test::Reader", &reader};

// A component between provider and reader that provides nothing itself.
Node middle(Scope&, const NoProps&) { return section()(Reader()); }
inline constexpr Component<NoProps> Middle{"test::Middle", &middle};

struct ProviderProps {
    std::string text;
    bool inner = false;  // places a second provider below, with its own greeting
    Signal<int> tick{};
    bool operator==(const ProviderProps&) const = default;
};

Node provider(Scope& cx, const ProviderProps& props);
inline constexpr Component<ProviderProps> Provider{"test::Provider", &provider};

Node provider(Scope& cx, const ProviderProps& props) {
    (void)props.tick.read();
    cx.use_context_provider([&] {
        ++g_greetings_made;
        return Greeting{props.text};
    });
    if (props.inner) return div()(Provider({.text = "inner", .inner = false}), Middle());
    return div()(Middle());
}

TEST(Context, DescendantsReadTheNearestProviderInRendersAndHandlers) {
    const struct {
        const char* name;
        Node root;
        std::vector<std::string> seen;  // what each reader shows, in page order
    } cases[] = {
        {"no provider", Middle(), {"none"}},
        {"provider two levels up", Provider({.text = "hello"}), {"hello"}},
        {"inner provider hides the outer one", Provider({.text = "outer", .inner = true}), {"inner", "outer"}},
    };
    for (const auto& c : cases) {
        HeadlessHost host;
        auto& window = host.open(c.root);
        const auto rendered = window.all_by_class("rendered");
        ASSERT_EQ(rendered.size(), c.seen.size()) << c.name;
        for (std::size_t i = 0; i < rendered.size(); ++i) {
            EXPECT_EQ(rendered[i]->text_content(), c.seen[i]) << c.name;
            window.click(window.all_by_text("ask")[i]);
            EXPECT_EQ(window.all_by_class("clicked")[i]->text_content(), c.seen[i]) << c.name;
        }
    }
}

TEST(Context, TheValueIsMadeOnceAndKeptAcrossRenders) {
    g_greetings_made = 0;
    HeadlessHost host;
    Signal<int> tick(0);
    auto& window = host.open(Provider({.text = "hello", .tick = tick}));
    tick.set(1);
    host.run_until_idle();
    tick.set(2);
    host.run_until_idle();
    EXPECT_EQ(g_greetings_made, 1);
    EXPECT_EQ(window.by_class("rendered")->text_content(), "hello");
}

}  // namespace
}  // namespace larkspur::platform::ui
