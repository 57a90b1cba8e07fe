// The diff: a render before and after one state change, the edits between them, and the page
// they leave behind (which must equal a fresh mount of the second render).
#include <gtest/gtest.h>

#include <ostream>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/overloaded.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {

// Lets gtest print edits when a batch differs; a property edit prints only its id and name.
void PrintTo(const Edit& edit, std::ostream* out) {
    std::visit(Overloaded{
                   [&](const CreateElement& e) { *out << "create_element " << e.id << " " << e.tag; },
                   [&](const CreateText& e) { *out << "create_text " << e.id << " \"" << e.text << "\""; },
                   [&](const SetAttribute& e) { *out << "set_attribute " << e.id << " " << e.name << "=" << e.value; },
                   [&](const RemoveAttribute& e) { *out << "remove_attribute " << e.id << " " << e.name; },
                   [&](const SetText& e) { *out << "set_text " << e.id << " \"" << e.text << "\""; },
                   [&](const SetProperty& e) { *out << "set_property " << e.id << " " << e.name; },
                   [&](const Insert& e) { *out << "insert " << e.parent << " " << e.id << " " << e.before; },
                   [&](const Remove& e) { *out << "remove " << e.id; },
                   [&](const Listen& e) { *out << "listen " << e.id << " " << e.event; },
                   [&](const EvaluateScript& e) { *out << "evaluate_script " << e.script; },
               },
               edit);
}

namespace {

using headless::HeadlessHost;

// Phase picks which of the two renders probe shows; the function pointers take part in the props
// comparison.
struct ProbeProps {
    Signal<int> phase;
    Node (*before)();
    Node (*after)();
    bool operator==(const ProbeProps&) const = default;
};

// Reading phase makes setting it render the probe again, this time with after.
Node probe(Scope&, const ProbeProps& props) { return props.phase.read() == 0 ? props.before() : props.after(); }

inline constexpr Component<ProbeProps> Probe{"test::Probe", &probe};

// Edits is the single batch the change must send; empty means no batch at all.
struct DiffCase {
    const char* name;
    Node (*before)();
    Node (*after)();
    EditBatch edits;
};

// Ids: the first node created is 2 (1 is the body), then counting in creation order.
const DiffCase kCases[] = {
    {"same tag, changed attribute",
     []() -> Node { return div().cls("a")("x"); },
     []() -> Node { return div().cls("b")("x"); },
     {SetAttribute{2, "class", "b"}}},
    {"attribute removed",
     []() -> Node { return div().cls("a").title("t"); },
     []() -> Node { return div().cls("a"); },
     {RemoveAttribute{2, "title"}}},
    {"text changed", []() -> Node { return span()("x"); }, []() -> Node { return span()("y"); }, {SetText{3, "y"}}},
    {"replaced node",
     []() -> Node { return div()("x"); },
     []() -> Node { return span()("x"); },
     {CreateElement{4, "span"}, CreateText{5, "x"}, Insert{4, 5, kNoNode}, Insert{kBodyNode, 4, 2}, Remove{2}}},
    {"child added at the end",
     []() -> Node { return div()(p()("a")); },
     []() -> Node { return div()(p()("a"), p()("b")); },
     {CreateElement{5, "p"}, CreateText{6, "b"}, Insert{5, 6, kNoNode}, Insert{2, 5, kNoNode}}},
    {"child removed",
     []() -> Node { return div()(p()("a"), p()("b")); },
     []() -> Node { return div()(p()("a")); },
     {Remove{5}}},
    {"list grows before a sibling",
     []() -> Node { return div()(std::vector<Node>{"a"}, span()); },
     []() -> Node {
         // Div 2, text a 3, span 4: the list's new text 5 goes before span 4, the anchor the div's
         // back-to-front walk hands the fragment.
         return div()(std::vector<Node>{"a", "b"}, span());
     },
     {CreateText{5, "b"}, Insert{2, 5, 4}}},
    {"empty list gets an item",
     []() -> Node { return div()(nothing(), span()); },
     []() -> Node { return div()(std::vector<Node>{"a"}, span()); },
     {CreateText{5, "a"}, Insert{2, 5, 3}, Remove{3}}},
    {"list becomes empty",
     []() -> Node {
         // Div 2, texts 3 and 4, span 5: the emptied list gets placeholder 6 before 3, then 3 and
         // 4 are removed.
         return div()(std::vector<Node>{"a", "b"}, span());
     },
     []() -> Node { return div()(std::vector<Node>{}, span()); },
     {CreateText{6, ""}, Insert{2, 6, 3}, Remove{3}, Remove{4}}},
    {"disabled goes through the property",
     []() -> Node { return button().disabled(false)("go"); },
     []() -> Node { return button().disabled(true)("go"); },
     {SetProperty{2, "disabled", true}}},
    {"property left out returns to its default",
     []() -> Node { return input().checked(true).value("v"); },
     []() -> Node { return input(); },
     {SetProperty{2, "checked", false}, SetProperty{2, "value", std::string()}}},
    {"value attribute is the value property",
     []() -> Node { return input().attr("value", "a"); },
     []() -> Node { return input().value("b"); },
     {SetProperty{2, "value", std::string("b")}}},
    {"new handler asks for its event once",
     []() -> Node { return button()("go"); },
     []() -> Node { return button().on_click([] {}).on("keydown", [] {})("go"); },
     {Listen{2, "click"}, Listen{2, "keydown"}}},
    {"handler left out, the page still sends its event: no edits",
     []() -> Node { return button().on_click([] {})("go"); },
     []() -> Node { return button()("go"); },
     {}},
    {"sole text becomes an element",
     []() -> Node { return span()("x"); },
     []() -> Node { return span()(em()("x")); },
     {CreateElement{4, "em"}, CreateText{5, "x"}, Insert{4, 5, kNoNode}, Insert{2, 4, 3}, Remove{3}}},
    {"element becomes a sole text",
     []() -> Node { return span()(em()("x")); },
     []() -> Node { return span()("x"); },
     {CreateText{5, "x"}, Insert{2, 5, 3}, Remove{3}}},
    {"sole text gets a sibling",
     []() -> Node { return p()("a"); },
     []() -> Node {
         // Built in steps: p 2 with inline text 3, then em 4 with text 5 appended at the end; text
         // 3 is lifted to a child with no edit.
         Element more = p();
         more("a");
         more(em()("b"));
         return more;
     },
     {CreateElement{4, "em"}, CreateText{5, "b"}, Insert{4, 5, kNoNode}, Insert{2, 4, kNoNode}}},
    {"equal render, no edits",
     []() -> Node { return div().cls("a")(p()("x"), "y"); },
     []() -> Node { return div().cls("a")(p()("x"), "y"); },
     {}},
};

// Each entry of kCases runs as its own test.
class DiffTable : public testing::TestWithParam<DiffCase> {};

// Mounts before, flips phase and runs what is ready, then checks the batch that change sent and
// that the resulting page matches a fresh mount of after.
TEST_P(DiffTable, EditsAndPage) {
    const DiffCase& c = GetParam();
    HeadlessHost host;
    Signal<int> phase(0);
    auto& window = host.open(Probe({.phase = phase, .before = c.before, .after = c.after}));
    // Batches sent by the first mount, so that only the change's batch is counted.
    const std::size_t batches = window.batches().size();

    phase.set(1);
    host.run_ready();

    if (c.edits.empty()) {
        EXPECT_EQ(window.batches().size(), batches);
    } else {
        ASSERT_EQ(window.batches().size(), batches + 1);
        // The whole batch is compared, order included.
        EXPECT_EQ(window.batches().back(), c.edits);
    }
    // A second host mounted straight at phase 1 gives the page the diff must reach.
    HeadlessHost fresh_host;
    Signal<int> done(1);
    auto& fresh = fresh_host.open(Probe({.phase = done, .before = c.before, .after = c.after}));
    EXPECT_EQ(window.body().to_markup(), fresh.body().to_markup());
    // The window's tree_markup must also give the same markup as its page.
    EXPECT_EQ(window.body().to_markup(), window.tree_markup());
}

// Test names may hold only letters, digits and underscores, so every other character of the case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, DiffTable, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

// A component whose output is a list keeps its place when it renders on its own.
struct ListProps {
    Signal<int> count;
    bool operator==(const ListProps&) const = default;
};

// Returns the items as a list node; with a count of 0 it is an empty list.
Node list_of(Scope&, const ListProps& props) {
    std::vector<Node> items;
    for (int i = 0; i < props.count.read(); ++i) items.push_back(li()(std::to_string(i)));
    return items;
}

inline constexpr Component<ListProps> ListOf{"test::ListOf", &list_of};

struct FrameProps {
    Signal<int> count;
    bool operator==(const FrameProps&) const = default;
};

// Count is handed down, not read, so only ListOf renders when it changes, and it must find its
// place between the two fixed items by itself.
Node frame(Scope&, const FrameProps& props) {
    return ul()(li()("first"), ListOf({.count = props.count}), li()("last"));
}

inline constexpr Component<FrameProps> Frame{"test::Frame", &frame};

TEST(Diff, ComponentListRendersInPlace) {
    HeadlessHost host;
    Signal<int> count(0);
    auto& window = host.open(Frame({.count = count}));
    // Grows, grows, shrinks, empties and refills, so both placeholder paths of patch_children run.
    for (int n : {2, 3, 1, 0, 2}) {
        count.set(n);
        host.run_ready();
        std::string expected = "<li>first</li>";
        for (int i = 0; i < n; ++i) expected += "<li>" + std::to_string(i) + "</li>";
        expected += "<li>last</li>";
        EXPECT_EQ(window.body().to_markup(), "<body><ul>" + expected + "</ul></body>") << n;
    }
    // Checked after the last step, so nodes of earlier lists and the empty list's placeholder must
    // all be gone.
    EXPECT_EQ(window.dom().node_count(), 2u + 2u + 2u * 2u + 1u) << "removed nodes leave the page";
}

// A handler that goes away and comes back: the page is asked for the event once, clicks in
// between reach nothing, and the handler given again runs.
struct ToggleProps {
    Signal<bool> armed;
    Signal<int> clicks;
    bool operator==(const ToggleProps&) const = default;
};

// The click handler exists only while armed.
Node toggle(Scope&, const ToggleProps& props) {
    Element go = button();
    if (props.armed.read()) go.on_click([clicks = props.clicks] { clicks.set(clicks.peek() + 1); });
    return std::move(go)("go");
}

inline constexpr Component<ToggleProps> Toggle{"test::Toggle", &toggle};

TEST(Diff, HandlerGoneAndBackAsksForItsEventOnce) {
    HeadlessHost host;
    Signal<bool> armed(true);
    Signal<int> clicks(0);
    auto& window = host.open(Toggle({.armed = armed, .clicks = clicks}));
    // Armed: this click counts.
    window.click(window.by_text("go"));
    armed.set(false);
    host.run_ready();
    // Disarmed: the button keeps a null-handler stub for click, so this click reaches nothing.
    window.click(window.by_text("go"));
    // Re-armed: click is already held, so no second listen is sent, and the next click makes 2.
    armed.set(true);
    host.run_ready();
    window.click(window.by_text("go"));
    EXPECT_EQ(clicks.peek(), 2);
    std::size_t listens = 0;
    for (const EditBatch& batch : window.batches()) {
        // Listen edits are counted across every batch the window sent, the mount included.
        listens += std::count_if(batch.begin(), batch.end(),
                                 [](const Edit& edit) { return std::holds_alternative<Listen>(edit); });
    }
    EXPECT_EQ(listens, 1u);
}

// Mounting empties the lists that held an element's children; while a window lives, they serve
// the elements built next, and what those hold is theirs alone.
TEST(Diff, ListsEmptiedByMountingServeTheElementsBuiltNext) {
    HeadlessHost host;
    Element first = ul()(li()("a"), li()("b"));
    // The storage of first's children list, emptied by mounting and kept for reuse.
    const Node* list = first.children.data();
    auto& window = host.open(std::move(first));
    std::vector<Node> elsewhere;  // a list of that size from the heap: not the one mounting emptied
    elsewhere.reserve(2);
    EXPECT_NE(elsewhere.data(), list);
    // The next two-child list is made in that same storage.
    Element next = ul()(li()("c"), li()("d"));
    EXPECT_EQ(next.children.data(), list);
    ASSERT_EQ(next.children.size(), 2u);
    // The second item is d: the reused storage holds the new children, not a and b.
    EXPECT_EQ(std::get<Element>(next.children[1].content).text_child, "d");
    // The mounted page is untouched by the reuse.
    EXPECT_EQ(window.body().to_markup(), "<body><ul><li>a</li><li>b</li></ul></body>");
}

// A copy of an element has properties and listeners of its own: changing the original's after
// the copy changes nothing of the copy's.
TEST(Diff, ACopiedElementHasItsOwnPropertiesAndListeners) {
    HeadlessHost host;
    int copy_clicks = 0;
    int original_clicks = 0;
    Element original = input().value("kept").on_click([&] { ++copy_clicks; });
    // The copy is taken before the original's value and handler change.
    const Element copy = original;
    original.value("changed").on_click([&] { ++original_clicks; });
    auto& window = host.open(div()(copy, std::move(original)));
    const auto inputs = window.all_by_tag("input");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0]->value(), "kept");
    EXPECT_EQ(inputs[1]->value(), "changed");
    // Only the copy's handler runs for the first input.
    window.click(inputs[0]);
    EXPECT_EQ(copy_clicks, 1);
    EXPECT_EQ(original_clicks, 0);
}

// Children made in their places come after those given before, a sole text among them, and
// before those given after.
TEST(Diff, ChildrenMadeInPlaceKeepTheirOrder) {
    HeadlessHost host;
    Element list = ul()("first");
    // Add_child makes the li in the list's place, after the text given before it and before the li
    // added after it.
    list.add_child("li").cls("made")("in place");
    list(li()("last"));
    auto& window = host.open(std::move(list));
    EXPECT_EQ(window.body().to_markup(), R"(<body><ul>first<li class="made">in place</li><li>last</li></ul></body>)");
}

}  // namespace
}  // namespace larkspur::platform::ui
