// Components: when a mounted child renders again because its parent did, how callbacks follow
// the parent's latest closure, and what is kept or dropped with a child.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using headless::HeadlessHost;

struct Score {
    std::string name;
    double score = 0;
    bool operator==(const Score&) const = default;
};

struct ChildProps {
    std::string label;
    std::vector<Score> scores;
    Signal<bool> shared;
    Callback<std::string> on_pick;
    bool operator==(const ChildProps&) const = default;
};

int g_child_renders = 0;
std::vector<Callback<std::string>> g_kept;  // what the child's handlers would hold

Node child(Scope&, const ChildProps& props) {
    ++g_child_renders;
    g_kept.push_back(props.on_pick);
    return span()(props.label);
}

inline constexpr Component<ChildProps> Child{"test::Child", &child};

// How the parent builds the child's props at its render number `tick`.
struct PropsCase {
    const char* name;
    ChildProps (*make)(Scope& scope, int tick);
    bool renders_again;
};

struct ParentProps {
    Signal<int> tick;
    ChildProps (*make)(Scope&, int);
    bool operator==(const ParentProps&) const = default;
};

Node parent(Scope& scope, const ParentProps& props) { return div()(Child(props.make(scope, props.tick.read()))); }

inline constexpr Component<ParentProps> Parent{"test::Parent", &parent};

// Handles the parent keeps across its renders.
struct Kept {
    Signal<bool> shared;
    Callback<std::string> pick;
};

Kept& kept(Scope& scope) {
    return scope.use_hook([] { return Kept{Signal<bool>(false), Callback<std::string>([](std::string) {})}; });
}

const PropsCase kPropsCases[] = {
    {"equal props",
     [](Scope& s, int) {
         return ChildProps{"a", {{"k", 1.5}}, kept(s).shared, kept(s).pick};
     },
     false},
    {"changed text",
     [](Scope& s, int tick) {
         return ChildProps{std::to_string(tick), {}, kept(s).shared, kept(s).pick};
     },
     true},
    {"changed list element",
     [](Scope& s, int tick) {
         return ChildProps{"a", {{"k", double(tick)}}, kept(s).shared, kept(s).pick};
     },
     true},
    {"NaN score",
     [](Scope& s, int) {
         return ChildProps{"a", {{"k", std::numeric_limits<double>::quiet_NaN()}}, kept(s).shared, kept(s).pick};
     },
     true},
    {"new state value",
     [](Scope& s, int) {
         return ChildProps{"a", {}, Signal<bool>(false), kept(s).pick};
     },
     true},
    {"new callback every render",
     [](Scope& s, int) {
         return ChildProps{"a", {}, kept(s).shared, Callback<std::string>([](std::string) {})};
     },
     true},
};

class PropsTable : public testing::TestWithParam<PropsCase> {};

TEST_P(PropsTable, ChildRendersAgainOnlyWhenPropsDiffer) {
    HeadlessHost host;
    Signal<int> tick(0);
    host.open(Parent({.tick = tick, .make = GetParam().make}));
    g_child_renders = 0;
    for (int i = 1; i <= 3; ++i) {
        tick.set(i);
        host.run_ready();
    }
    EXPECT_EQ(g_child_renders, GetParam().renders_again ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropsTable, testing::ValuesIn(kPropsCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(Callback, IdentityEquality) {
    Callback<> first([] {});
    Callback<> copy = first;
    Callback<> other([] {});
    EXPECT_TRUE(first == copy);
    EXPECT_FALSE(first == other);
    EXPECT_TRUE(Callback<>() == Callback<>());
}

TEST(Callback, StoredCallbackCallsTheNewestOne) {
    std::vector<std::string> calls;
    Callback<std::string> stored([&](std::string v) { calls.push_back("old " + v); });
    const Callback<std::string> held_by_child = stored;
    Callback<std::string> fresh([&](std::string v) { calls.push_back("new " + v); });
    EXPECT_FALSE(stored == fresh);
    held_by_child("x");
    Callback<std::string> newer([&](std::string v) { calls.push_back("newer " + v); });
    EXPECT_FALSE(fresh == newer);
    held_by_child("y");
    // Going back to an earlier callback makes no loop.
    EXPECT_FALSE(newer == stored);
    held_by_child("z");
    fresh("w");
    EXPECT_EQ(calls, (std::vector<std::string>{"new x", "newer y", "old z", "old w"}));
}

// The parent passes a new closure each render, capturing its tick; the child's first copy of
// the callback runs the latest closure.
struct TickProps {
    Signal<int> tick;
    Signal<bool> shared;
    std::vector<int>* seen;
    bool operator==(const TickProps&) const = default;
};

Node tick_parent(Scope&, const TickProps& props) {
    const int tick = props.tick.read();
    std::vector<int>* seen = props.seen;
    return Child(ChildProps{.label = "a", .scores = {}, .shared = props.shared, .on_pick = [seen, tick](std::string) {
                                seen->push_back(tick);
                            }});
}

inline constexpr Component<TickProps> TickParent{"test::TickParent", &tick_parent};

TEST(Callback, ChildRunsTheClosureOfTheParentsLatestRender) {
    HeadlessHost host;
    Signal<int> tick(0);
    std::vector<int> seen;
    g_kept.clear();
    host.open(TickParent({.tick = tick, .shared = Signal<bool>(false), .seen = &seen}));
    tick.set(7);
    host.run_ready();
    ASSERT_GE(g_kept.size(), 2u);
    g_kept.front()("v");
    EXPECT_EQ(seen, std::vector<int>{7});
}

// Switching the component type at a place drops the child with its state; the same type
// keeps it.
struct CounterProps {
    std::string label;
    bool operator==(const CounterProps&) const = default;
};

Node counter(Scope& scope, const CounterProps& props) {
    auto clicks = scope.use_signal(0);
    return button().on_click([clicks] { clicks.set(clicks.peek() + 1); })(props.label + " " +
                                                                          std::to_string(clicks.read()));
}

inline constexpr Component<CounterProps> Counter{"test::Counter", &counter};
inline constexpr Component<CounterProps> OtherCounter{"test::OtherCounter", &counter};

struct SwitchProps {
    Signal<int> mode;
    bool operator==(const SwitchProps&) const = default;
};

Node switcher(Scope&, const SwitchProps& props) {
    switch (props.mode.read()) {
    case 0:
        return Counter({"a"});
    case 1:
        return Counter({"b"});
    default:
        return OtherCounter({"b"});
    }
}

inline constexpr Component<SwitchProps> Switcher{"test::Switcher", &switcher};

TEST(Component, StateStaysWithTheTypeAtItsPlace) {
    HeadlessHost host;
    Signal<int> mode(0);
    auto& window = host.open(Switcher({.mode = mode}));
    window.click(window.by_tag("button"));
    window.click(window.by_tag("button"));
    EXPECT_EQ(window.text(), "a 2");
    mode.set(1);
    host.run_ready();
    EXPECT_EQ(window.text(), "b 2") << "new props, same instance";
    mode.set(2);
    host.run_ready();
    EXPECT_EQ(window.text(), "b 0") << "another type at that place starts afresh";
}

}  // namespace
}  // namespace larkspur::platform::ui
