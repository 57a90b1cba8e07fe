// State values, memos, effects and hooks inside components: what runs again, when, in which
// order, and how one handler's writes become one batch of edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using headless::HeadlessHost;

// Shared by every test in this file; each test clears it before the part it checks.
std::vector<std::string> g_log;

struct GraphProps {
    Signal<int> read_one;
    Signal<int> peeked;
    bool operator==(const GraphProps&) const = default;
};

// Renders a memo of read_one's parity; an effect that reads read_one; an effect that only
// peeks; and a child reading the memo.
struct ParityProps {
    Memo<bool> even;
    bool operator==(const ParityProps&) const = default;
};

Node parity(Scope&, const ParityProps& props) {
    g_log.push_back("parity render");
    return span()(props.even.read() ? "even" : "odd");
}

inline constexpr Component<ParityProps> Parity{"test::Parity", &parity};

Node graph(Scope& scope, const GraphProps& props) {
    g_log.push_back("graph render");
    Signal<int> read_one = props.read_one;
    Signal<int> peeked = props.peeked;
    // The memo captures the signal handle by value. Only the closure from the first render is
    // kept.
    auto even = scope.use_memo([read_one] {
        g_log.push_back("memo");
        return read_one.read() % 2 == 0;
    });
    scope.use_effect([read_one] { g_log.push_back("effect reads " + std::to_string(read_one.read())); });
    // peek reads without subscribing, so later writes to peeked never run this effect again.
    scope.use_effect([peeked] { g_log.push_back("effect peeks " + std::to_string(peeked.peek())); });
    // Parity reads the memo, not read_one, so it renders only when the parity itself changes.
    return div()(Parity({.even = even}));
}

inline constexpr Component<GraphProps> Graph{"test::Graph", &graph};

TEST(Reactive, EffectsAndMemosRunOnlyOnChange) {
    HeadlessHost host;
    Signal<int> read_one(0);
    Signal<int> peeked(0);
    g_log.clear();
    // At open, the render computes the memo and renders the child. The effects follow in creation
    // order.
    host.open(Graph({.read_one = read_one, .peeked = peeked}));
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"graph render", "memo", "parity render", "effect reads 0", "effect peeks 0"}))
        << "effects after the render, in creation order";

    g_log.clear();
    // No observer subscribed to peeked, so nothing is queued, and the host finds nothing to run.
    peeked.set(5);
    host.run_ready();
    EXPECT_TRUE(g_log.empty()) << "nothing subscribed to a peeked value";

    g_log.clear();
    // Going from 0 to 2 keeps the parity even. The memo recomputes and the reading effect runs,
    // but Parity is not notified. Graph does not render either, because it only passed handles and
    // read nothing itself.
    read_one.set(2);
    host.run_ready();
    EXPECT_EQ(g_log, (std::vector<std::string>{"memo", "effect reads 2"}))
        << "the memo's value stayed `even`, so its reader did not render";

    g_log.clear();
    // Going from 2 to 3 flips the parity, so the memo notifies Parity.
    read_one.set(3);
    host.run_ready();
    EXPECT_EQ(g_log, (std::vector<std::string>{"memo", "parity render", "effect reads 3"}));
}

// Parent and child both read one value: one write renders each once, the parent first.
struct LevelProps {
    Signal<int> value;
    int level;
    bool operator==(const LevelProps&) const = default;
};

// Declared before its body because Level's render refers to Level itself.
Node level(Scope&, const LevelProps& props);
inline constexpr Component<LevelProps> Level{"test::Level", &level};

Node level(Scope&, const LevelProps& props) {
    g_log.push_back("level " + std::to_string(props.level));
    const int value = props.value.read();
    // Levels 0 and 1 read the value and render the next level; level 2 shows the value as text.
    if (props.level == 2) return span()(std::to_string(value));
    return div()(Level({.value = props.value, .level = props.level + 1}));
}

TEST(Reactive, DirtyComponentsRenderParentsFirstEachOnce) {
    HeadlessHost host;
    Signal<int> value(0);
    auto& window = host.open(Level({.value = value, .level = 0}));
    g_log.clear();
    // All three levels read value, so one write makes all three dirty. The component queue orders
    // them by depth: 0, 1, 2.
    value.set(1);
    host.run_ready();
    EXPECT_EQ(g_log, (std::vector<std::string>{"level 0", "level 1", "level 2"}));
    EXPECT_EQ(window.text(), "1");
}

// Hooks are kept by position: the second state value stays the second across renders.
Node two_counters(Scope& scope, const NoProps&) {
    // Hooks are kept by position: this one is always index 0, and the next is index 1.
    auto first = scope.use_signal(0);
    auto second = scope.use_signal(100);
    // make runs only at the first render; later renders get back the stored string.
    auto made = scope.use_hook([] { return std::string("made once"); });
    return div()(
        button().cls("first").on_click([first] { first.set(first.peek() + 1); })(std::to_string(first.read())),
        button().cls("second").on_click([second] { second.set(second.peek() + 1); })(std::to_string(second.read())),
        made);
}

inline constexpr Component<NoProps> TwoCounters{"test::TwoCounters", &two_counters};

TEST(Reactive, HooksAreIdentifiedByOrder) {
    HeadlessHost host;
    auto& window = host.open(TwoCounters());
    // The clicks take second from 100 to 101, first from 0 to 1, then second to 102.
    window.click(window.by_class("second"));
    window.click(window.by_class("first"));
    window.click(window.by_class("second"));
    EXPECT_EQ(window.by_class("first")->text_content(), "1");
    EXPECT_EQ(window.by_class("second")->text_content(), "102");
    // The text nodes join in order: "1", "102", "made once".
    EXPECT_EQ(window.text(), "1102made once");
}

Node conditional_hook(Scope& scope, const NoProps&) {
    auto flag = scope.use_signal(false);
    // The first render makes one hook. After the click, flag is true and a second call arrives at
    // index 1. That index is past the stored hooks after a first render, so hook() aborts.
    if (flag.read()) scope.use_signal(0);
    return button().on_click([flag] { flag.set(true); })("x");
}

inline constexpr Component<NoProps> ConditionalHook{"test::ConditionalHook", &conditional_hook};

TEST(ReactiveDeathTest, HookAddedAfterTheFirstRenderStopsTheProgram) {
    // The threadsafe style runs the test again in a fresh child process before it dies.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            HeadlessHost host;
            auto& window = host.open(ConditionalHook());
            window.click(window.by_tag("button"));
        },
        "test::ConditionalHook called its hooks in another order");
}

// One handler writes three values read by three components: one batch of edits.
struct CellProps {
    Signal<int> value;
    bool operator==(const CellProps&) const = default;
};

// Each Cell subscribes only to its own signal.
Node cell(Scope&, const CellProps& props) { return span()(std::to_string(props.value.read())); }
inline constexpr Component<CellProps> Cell{"test::Cell", &cell};

Node three_cells(Scope& scope, const NoProps&) {
    auto a = scope.use_signal(0);
    auto b = scope.use_signal(0);
    auto c = scope.use_signal(0);
    return div()(Cell({a}), Cell({b}), Cell({c}), button().on_click([a, b, c] {
        // These three writes happen inside one handler, so they only queue the Cells; one flush
        // follows the handler.
        a.set(1);
        b.set(2);
        c.write([](int& v) { v += 3; });
    })("all"));
}

inline constexpr Component<NoProps> ThreeCells{"test::ThreeCells", &three_cells};

TEST(Reactive, OneHandlersWritesMakeOneBatch) {
    HeadlessHost host;
    auto& window = host.open(ThreeCells());
    // The first batch comes from opening the window.
    ASSERT_EQ(window.batches().size(), 1u);
    window.click(window.by_tag("button"));
    ASSERT_EQ(window.batches().size(), 2u);
    // One flush renders the three Cells and yields one batch holding their three text edits.
    EXPECT_EQ(window.batches().back().size(), 3u) << "three set_text edits";
    EXPECT_EQ(window.text(), "123all");
}

// Effects may write state; what that changes lands in the same batch.
Node echo(Scope& scope, const NoProps&) {
    auto typed = scope.use_signal<std::string>("");
    auto shown = scope.use_signal<std::string>("");
    // The effect reads typed and writes shown. That write queues the component during the flush,
    // and it renders again before the flush ends.
    scope.use_effect([typed, shown] { shown.set("echo " + typed.read()); });
    return div()(input().value(typed.read()).on_input([typed](const Event& e) { typed.set(e.value); }),
                 p()(shown.read()));
}

inline constexpr Component<NoProps> Echo{"test::Echo", &echo};

TEST(Reactive, EffectWritesJoinTheBatch) {
    HeadlessHost host;
    auto& window = host.open(Echo());
    // At open, the effect already ran and set shown to "echo ", and the render that followed
    // stayed in the opening batch.
    EXPECT_EQ(window.by_tag("p")->text_content(), "echo ");
    window.input(window.by_tag("input"), "abc");
    EXPECT_EQ(window.by_tag("p")->text_content(), "echo abc");
    // Two batches in total: one from open and one from the input, which includes the effect's
    // write.
    EXPECT_EQ(window.batches().size(), 2u);
}

}  // namespace
}  // namespace larkspur::platform::ui
