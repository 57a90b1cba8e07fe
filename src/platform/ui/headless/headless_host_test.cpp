// The headless host: the in-memory page after edits, events fired into it, and the window
// services (scripts, further windows, clipboard, title).
#include "platform/ui/headless/headless_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui::headless {
namespace {

using namespace std::chrono_literals;

// Shared by every test in this file. The form's handlers append here, so a test can see which
// listeners ran and in what order; EventsReachTheirListenersAsInAPage clears it first because
// earlier tests may already have logged inputs.
struct FormState {
    std::vector<std::string> log;
};

FormState g_form;

// Each control's properties follow one of three signals: the text value, the checkbox's checked
// state and the select's choice. The echo paragraph puts a literal script tag before the text, so
// tests can check that text is escaped rather than parsed.
Node form(Scope& scope, const NoProps&) {
    auto text = scope.use_signal<std::string>("start");
    auto agreed = scope.use_signal(false);
    auto choice = scope.use_signal<std::string>("b");
    // This is read on each render. After input(text, "") the next render disables "go", and after
    // input(text, "abc") it enables it again.
    const bool empty = text.read().empty();
    return div().cls("form box")(
        input()
            .attr("type", "text")
            .value(text.read())
            .on_input([text](const Event& e) {
                // Logs first, then sets the signal. The re-render that follows updates both the
                // input's value property and the echo paragraph.
                g_form.log.push_back("input " + e.value);
                text.set(e.value);
            })
            .on_keydown([](const Event& e) { g_form.log.push_back("key " + e.key + " on " + e.value); }),
        input().attr("type", "checkbox").checked(agreed.read()),
        select().on_change([choice](const Event& e) { choice.set(e.value); })(
            option().value("").selected(choice.read().empty())("none"),
            option().value("a").selected(choice.read() == "a")("A"),
            option().value("b").selected(choice.read() == "b")("B")),
        div().cls("row").on_click([] { g_form.log.push_back("row"); })(
            button().cls("go").disabled(empty).on_click([agreed] {
                // A click on the inner span logs "go" here before the row logs "row", because
                // listeners are collected from the target upwards. Setting agreed re-renders the
                // checkbox with its checked property true.
                g_form.log.push_back("go");
                agreed.set(true);
            })(span().cls("label")("Go")),
            button().cls("never").disabled(true).on_click([] { g_form.log.push_back("never"); })("No")),
        p().cls("echo")("<script>alert('x')</script> ", text.read()));
}

// Form() builds the Node that host.open mounts.
inline constexpr Component<NoProps> Form{"test::Form", &form};

TEST(HeadlessHost, PropertiesFollowTheState) {
    HeadlessHost host;
    auto& window = host.open(Form());
    // The test reads `box` again after the click at 412. So it also holds that a property change
    // edits the existing node rather than replacing it.
    const DomNode* text = window.by_attribute("type", "text");
    const DomNode* box = window.by_attribute("type", "checkbox");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text->value(), "start");
    EXPECT_FALSE(box->checked());
    EXPECT_FALSE(window.by_class("go")->disabled());
    EXPECT_TRUE(window.by_class("never")->disabled());
    // by_text returns the option element, which is the innermost match for "B". It is selected
    // because choice starts as "b".
    EXPECT_TRUE(window.by_text("B")->selected());
    EXPECT_FALSE(window.by_text("A")->selected());

    // Sets the value property, then sends "input" with the empty string.
    window.input(text, "");
    EXPECT_TRUE(window.by_class("go")->disabled());
    window.input(text, "abc");
    EXPECT_FALSE(window.by_class("go")->disabled());
    window.click(window.by_class("go"));
    EXPECT_TRUE(box->checked());
    // The change reached the properties map only, and attribute() reads the attributes map.
    EXPECT_FALSE(box->attribute("checked").has_value()) << "a property, not an attribute";
}

// The tree's own account of the page, which the host holds every batch's page to: markup,
// escaped texts, form properties, and the same page after events changed the state.
TEST(HeadlessHost, TheTreeDescribesThePageItBuilt) {
    // This shows how the markup is built. Properties follow attributes with a leading dot, in name
    // order: ".selected" comes before ".value". A false flag or an empty value is left out, so the
    // unchecked box and the "none" option show none. Text is escaped: < and > become &lt; and
    // &gt;, while apostrophes stay as they are.
    HeadlessHost host;
    auto& window = host.open(Form());
    EXPECT_EQ(window.tree_markup(),
              R"(<body><div class="form box"><input type="text" .value="start"></input>)"
              R"(<input type="checkbox"></input><select><option>none</option>)"
              R"(<option .value="a">A</option><option .selected .value="b">B</option></select>)"
              R"(<div class="row"><button class="go"><span class="label">Go</span></button>)"
              R"(<button class="never" .disabled>No</button></div>)"
              R"(<p class="echo">&lt;script&gt;alert('x')&lt;/script&gt; start</p></div></body>)");
    EXPECT_EQ(window.body().to_markup(), window.tree_markup());
    // Quotes and the ampersand come back in the echo as &quot; and &amp;, as checked at 434.
    window.input(window.by_attribute("type", "text"), "a \"b\" & c");
    window.click(window.by_class("go"));
    EXPECT_EQ(window.body().to_markup(), window.tree_markup());
    // Clicking "go" set agreed, so the fresh tree now carries the checked property.
    EXPECT_NE(window.tree_markup().find(R"(<input type="checkbox" .checked>)"), std::string::npos);
    EXPECT_NE(window.tree_markup().find("a &quot;b&quot; &amp; c</p>"), std::string::npos);
}

// input sets the value first, so keydown carries "hello". The span under "go" has no listener of
// its own, so its click reaches the button and then the row. The "never" button is disabled, so
// its listener never runs. Changing the select logs nothing but moves the selected property.
TEST(HeadlessHost, EventsReachTheirListenersAsInAPage) {
    HeadlessHost host;
    auto& window = host.open(Form());
    g_form.log.clear();
    window.input(window.by_attribute("type", "text"), "hello");
    window.keydown(window.by_attribute("type", "text"), "Enter");
    window.click(window.by_class("label"));  // bubbles to the button, then the row
    window.click(window.by_class("never"));  // disabled: no event at all
    window.change(window.by_tag("select"), "a");
    EXPECT_EQ(g_form.log, (std::vector<std::string>{"input hello", "key Enter on hello", "go", "row"}));
    EXPECT_TRUE(window.by_text("A")->selected());
    EXPECT_FALSE(window.by_text("B")->selected());
    // The "none" option has a value property (""), so it is compared by that value and not by its
    // text "none". It matches the empty string and becomes selected.
    window.change(window.by_tag("select"), "");
    EXPECT_TRUE(window.by_text("none")->selected()) << "an empty value is a value";
    EXPECT_FALSE(window.by_text("A")->selected());
    // A null target counts as not in the page, so click throws std::logic_error.
    EXPECT_THROW(window.click(nullptr), std::logic_error);
}

// Typed markup becomes text-node content. No script or b element appears anywhere in the page.
TEST(HeadlessHost, TextStaysText) {
    HeadlessHost host;
    auto& window = host.open(Form());
    window.input(window.by_attribute("type", "text"), "<b>bold</b>");
    EXPECT_EQ(window.by_class("echo")->text_content(), "<script>alert('x')</script> <b>bold</b>");
    EXPECT_EQ(window.by_tag("script"), nullptr);
    EXPECT_EQ(window.by_tag("b"), nullptr);
}

// Class queries match whole space-separated names: "box" and "form" both find the outer div, and
// "bo" finds nothing. Text queries need an exact match, so "G" finds nothing, and "Go" finds the
// span rather than its button.
TEST(HeadlessHost, QueriesFindByClassTextTagAndAttribute) {
    HeadlessHost host;
    auto& window = host.open(Form());
    EXPECT_EQ(window.by_class("box"), window.by_class("form"));
    EXPECT_EQ(window.by_class("bo"), nullptr);
    EXPECT_EQ(window.all_by_tag("button").size(), 2u);
    EXPECT_EQ(window.by_text("Go"), window.by_class("label")) << "the innermost element";
    EXPECT_EQ(window.by_class("row")->by_tag("span"), window.by_class("label"));
    EXPECT_EQ(window.by_text("G"), nullptr);
}

// Scripts, further windows, clipboard and title, as screens use them.
Task clear_after(Signal<bool> copied) {
    // This is virtual time. The sleep resolves only when an advance reaches 1400ms past the moment
    // the task started.
    co_await sleep(1400ms);
    copied.set(false);
}

// Each window opened from Services gets this name with "+" appended, so titles and button labels
// tell the windows apart.
struct ServicesProps {
    std::string name;
    bool operator==(const ServicesProps&) const = default;
};

Node services(Scope& scope, const ServicesProps& props);
inline constexpr Component<ServicesProps> Services{"test::Services", &services};

Node services(Scope& scope, const ServicesProps& props) {
    auto copied = scope.use_signal(false);
    // The script is queued as an EvaluateScript edit. The test at 505 finds it as the last entry
    // of the first batch, after the render's edits.
    scope.use_effect([&scope] { scope.window().evaluate_script("first();"); });
    return div()(button().cls("copy").on_click([&scope, copied] {
        // While host.refuse_clipboard is true, set_clipboard returns false. The label then stays
        // "copy" and no reset task is spawned.
        if (!scope.window().set_clipboard("the document")) return;
        copied.set(true);
        scope.spawn(clear_after(copied));
    })(copied.read() ? "copied" : "copy"),
                 button().cls("open").on_click([&scope, name = props.name] {
                     // Goes through the host's open_window, which opens another HeadlessWindow.
                     // The new window's config and Services root are built from the captured name.
                     scope.window().open_window(
                         {.title = "window of " + name, .width = 1100, .height = 760, .data_folder = ""},
                         Services({.name = name + "+"}));
                 })("open " + props.name),
                 button().cls("title").on_click([&scope] { scope.window().set_title("renamed"); })("title"));
}

TEST(HeadlessHost, ScriptsRunAfterTheRenderThatQueuedThem) {
    HeadlessHost host;
    auto& window = host.open(Services({.name = "a"}));
    EXPECT_EQ(window.scripts(), std::vector<std::string>{"first();"});
    ASSERT_EQ(window.batches().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<EvaluateScript>(window.batches()[0].back()));
}

TEST(HeadlessHost, ClipboardAndItsRefusal) {
    HeadlessHost host;
    auto& window = host.open(Services({.name = "a"}));
    host.refuse_clipboard = true;
    window.click(window.by_class("copy"));
    EXPECT_FALSE(host.clipboard.has_value());
    EXPECT_EQ(window.by_class("copy")->text_content(), "copy");

    host.refuse_clipboard = false;
    window.click(window.by_class("copy"));
    EXPECT_EQ(host.clipboard, "the document");
    EXPECT_EQ(window.by_class("copy")->text_content(), "copied");
    // The spawned task first runs inside this advance, at virtual time 0, and its timer is due at
    // 1400. Advancing to 1399 leaves it pending; the extra 1ms at 527 reaches 1400 and fires it.
    host.advance(1399ms);
    EXPECT_EQ(window.by_class("copy")->text_content(), "copied");
    host.advance(1ms);
    EXPECT_EQ(window.by_class("copy")->text_content(), "copy");
}

TEST(HeadlessHost, FurtherWindowsHaveTheirOwnPage) {
    HeadlessHost host;
    auto& first =
        host.open(Services({.name = "a"}), {.title = "first", .width = 800, .height = 600, .data_folder = ""});
    // Both clicks open from the first window, so windows 1 and 2 are each named "a+". The clicks
    // at 544 and 547 then change window 1 alone.
    first.click(first.by_class("open"));
    first.click(first.by_class("open"));
    ASSERT_EQ(host.window_count(), 3u);
    HeadlessWindow& second = host.window(1);
    EXPECT_EQ(second.title(), "window of a");
    EXPECT_EQ(second.config().width, 1100);
    EXPECT_NE(second.by_text("open a+"), nullptr);
    EXPECT_NE(first.by_text("open a"), nullptr) << "the first window is unchanged";

    second.click(second.by_class("title"));
    EXPECT_EQ(second.title(), "renamed");
    EXPECT_EQ(first.title(), "first");
    second.click(second.by_class("copy"));
    EXPECT_EQ(second.by_class("copy")->text_content(), "copied");
    EXPECT_EQ(host.window(2).by_class("copy")->text_content(), "copy");
}

}  // namespace
}  // namespace larkspur::platform::ui::headless
