// The window root in a real web view on a virtual display: one style element however often
// the style script runs, the sheet arriving as written, the first window dark and styled, and
// the page built from the edit streams equal to the tree on Welcome, the trace view and Home,
// and random edit streams built as they were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/style.hpp"
#include "main/page_scripts.hpp"
#include "main/start_up.hpp"
#include "main/test_environment.hpp"
#include "main/window_root.hpp"
#include "platform/ui/edit_stream.hpp"
#include "platform/webview/desktop.hpp"
#include "platform/webview/desktop_window.hpp"
#include "platform/webview/test_display.hpp"
#include "screens/home/home_fixture.hpp"
#include "screens/trace_view/trace_view.hpp"
#include "services/trace/event.hpp"
#include "services/trace/order.hpp"
#include "services/trace/regroup.hpp"
#include "test_support/random_tree.hpp"

namespace larkspur {
namespace {

using platform::webview::apply_call;
using platform::webview::Desktop;
using platform::webview::DesktopWindow;
using platform::webview::page_answer;
using platform::webview::TestDisplay;
using platform::webview::turn_main_loop_until;

// A page script's `write(node)`: the node in the form of the tree's markup, attributes by name
// and texts and values escaped. The four form properties are never attributes in the tree; an
// option's value property shows as its attribute, so they are left out.
constexpr const char* kWriteMarkup = R"(
    const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;')
        .replace(/>/g, '&gt;').replace(/"/g, '&quot;');
    const write = (node) => {
        if (node.nodeType === Node.TEXT_NODE) return escaped(node.data);
        if (node.nodeType !== Node.ELEMENT_NODE) return '';
        const properties = ['value', 'checked', 'selected', 'disabled'];
        // The trace view's page script marks its track and the blocks near the view itself.
        const marks = ['data-windowed', 'data-in-view'];
        const names = [...node.attributes].map((a) => a.name)
            .filter((n) => !properties.includes(n) && !marks.includes(n)).sort();
        const attributes = names.map((name) => ` ${name}="${escaped(node.getAttribute(name))}"`).join('');
        return `<${node.localName}${attributes}>${[...node.childNodes].map(write).join('')}</${node.localName}>`;
    };
)";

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

    static std::string page(DesktopWindow& window, const std::string& script) { return page_answer(window, script); }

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

    // The page's body read back in the form of the tree's markup: attributes by name, texts
    // and values escaped, as JSON text. The four form properties are never attributes in the
    // tree; an option's value property shows as its attribute, so they are left out, as are the
    // marks the trace view's page script sets.
    static std::string page_markup(DesktopWindow& window) {
        return page(window, std::string("(() => {") + kWriteMarkup +
                                "return `<body>${[...document.body.childNodes].map(write).join('')}</body>`; })()");
    }

    // Waits until the window's tree has changed from `before` (a flush ran), then compares
    // the page with the tree.
    static void expect_page_equals_tree(DesktopWindow& window, const std::string& before, const char* step) {
        ASSERT_TRUE(turn_main_loop_until([&] { return window.tree_markup() != before; })) << step;
        const std::string tree = window.tree_markup();
        EXPECT_EQ(page_markup(window), quoted(tree)) << step;
    }

    // Turns the main loop until the script `condition` is true in the page.
    static bool page_holds(DesktopWindow& window, const std::string& condition) {
        return turn_main_loop_until([&] { return page(window, condition) == "true"; });
    }

    // Waits until `condition` holds in the page, then compares the page with the tree. Jobs
    // may still change the tree while the page is read, so it is read again until the tree
    // stayed the same around it.
    static void expect_page_equals_tree_when(DesktopWindow& window, const std::string& condition, const char* step) {
        ASSERT_TRUE(page_holds(window, condition)) << step << "\n" << window.tree_markup();
        std::string tree;
        std::string markup;
        for (int attempt = 0; attempt < 5; ++attempt) {
            tree = window.tree_markup();
            markup = page_markup(window);
            if (window.tree_markup() == tree) break;
        }
        EXPECT_EQ(markup, quoted(tree)) << step;
    }

    std::optional<Desktop> m_desktop;
};

namespace trace = services::trace;

// A small trace whose texts hold markup characters, for the trace view in the real page.
trace::TraceResult small_trace() {
    const trace::TraceSetupChoice setup{.value = "v", .order_by = "at", .label = "step", .facts = {"status"}};
    trace::TraceResult result{.value = "v", .key_name = "cid"};
    for (int l = 0; l < 3; ++l) {
        const std::string path = "db/<c" + std::to_string(l) + "> & \"x\" 'q' \\ \xE2\x80\xA8";
        trace::Lane lane{.name = path, .field = "cid", .state = trace::LaneState::Reached};
        for (int i = 0; i < 4; ++i) {
            const platform::json::Json doc = {{"id", "d" + std::to_string(i)},
                                              {"cid", "v"},
                                              {"at", "2024-05-01T12:00:0" + std::to_string(i + l) + ".000Z"},
                                              {"status", i % 2 == 0 ? "failed" : "ok"},
                                              {"step", "<b>step " + std::to_string(i % 2) + "</b> \u00e9"}};
            lane.events.push_back(trace::trace_event(doc, setup, path, "cid", path + "#" + std::to_string(i)));
        }
        trace::sort_events(lane.events);
        for (const trace::TraceEvent& event : lane.events) {
            if (!event.time) continue;
            if (!result.time_range) result.time_range = trace::TimeRange{*event.time, *event.time};
            result.time_range->t_min = std::min(result.time_range->t_min, *event.time);
            result.time_range->t_max = std::max(result.time_range->t_max, *event.time);
        }
        result.total += lane.events.size();
        result.lanes.push_back(std::move(lane));
    }
    result.matches = {{"v", result.total}};
    return result;
}

struct TraceStepProps {
    platform::ui::Signal<int> step;
    bool operator==(const TraceStepProps&) const = default;
};

// The trace view at each step: plain, a block selected, regrouped by a rows field, another
// error rule, and back to one lane per container.
platform::ui::Node trace_steps(platform::ui::Scope&, const TraceStepProps& props) {
    using screens::trace_view::TraceView;
    const int step = props.step.read();
    services::local_store::ErrorRule rule{.field = "status", .display = "status", .value = "failed"};
    if (step == 3) rule = {.field = "step", .display = "step", .value = "<b>step 1</b> \u00e9"};
    const std::string first_lane = "db/<c0> & \"x\" 'q' \\ \xE2\x80\xA8";
    const std::string rows_field = step == 2 || step == 3 ? "step" : "";
    return TraceView({.result = trace::group_by_value(small_trace(), rows_field, {}),
                      .rules = {rule},
                      .rows_field = rows_field,
                      .rows_options = {{.value = "step", .text = "step"}},
                      .selected = step == 1 || step == 2 ? std::optional(first_lane + "#1") : std::nullopt,
                      .on_rows = [](std::string) {},
                      .on_select = [](std::string) {},
                      .on_pick = [](std::string) {}});
}

inline constexpr platform::ui::Component<TraceStepProps> TraceSteps{"test::TraceSteps", &trace_steps};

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
    ASSERT_TRUE(
        turn_main_loop_until([&] { return page(window, "document.querySelectorAll('.welcome h1').length") == "1"; }));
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
    EXPECT_EQ(page(window, "getComputedStyle(document.querySelector('.welcome h1')).color"), "\"rgb(255, 167, 38)\"");
}

TEST_F(PageTest, ThePageBuiltFromTheEditStreamsEqualsTheTree) {
    ::setenv(std::string(kDisableUpdateCheckVariable).c_str(), "", 1);
    DesktopWindow& welcome = m_desktop->open(make_desktop_config(first_window_title()), launch_root());
    expect_page_equals_tree(welcome, "", "Welcome");

    platform::ui::Signal<int> step(0);
    DesktopWindow& window = m_desktop->open(make_desktop_config("trace"), TraceSteps({.step = step}));
    expect_page_equals_tree(window, "", "first render");
    for (const char* name :
         {"a block selected", "regrouped by a rows field", "another error rule", "one lane per container again"}) {
        const std::string before = window.tree_markup();
        step.set(step.peek() + 1);
        expect_page_equals_tree(window, before, name);
    }
}

struct LikeRowsProps {
    platform::ui::Signal<int> clicked;
    bool operator==(const LikeRowsProps&) const = default;
};

// Rows of one shape, each with a click handler: most of them reach the page as clones.
platform::ui::Node like_rows(platform::ui::Scope&, const LikeRowsProps& props) {
    namespace ui = platform::ui;
    std::vector<ui::Node> rows;
    for (int i = 0; i < 6; ++i) {
        rows.push_back(ui::div()
                           .cls("row")
                           .title("row " + std::to_string(i))
                           .on_click([clicked = props.clicked, i] { clicked.set(i); })(
                               ui::span().cls("name")("row " + std::to_string(i)),
                               ui::span().cls("count")(i == props.clicked.read() ? "picked" : "-")));
    }
    return ui::div()(ui::p().cls("clicked")("clicked " + std::to_string(props.clicked.read())), std::move(rows));
}

inline constexpr platform::ui::Component<LikeRowsProps> LikeRows{"test::LikeRows", &like_rows};

TEST_F(PageTest, RowsBuiltAsClonesSendTheirClicksAndTakeChanges) {
    platform::ui::Signal<int> clicked(-1);
    DesktopWindow& window = m_desktop->open(make_desktop_config("rows"), LikeRows({.clicked = clicked}));
    expect_page_equals_tree(window, "", "first render");
    // The fifth row, then a text inside the sixth (the click bubbles to its row), then the
    // first, written out: each time the picked row's text changes in the page.
    for (const auto& [script, picked] :
         std::vector<std::pair<std::string, int>>{{"document.querySelectorAll('.row')[4].click()", 4},
                                                  {"document.querySelectorAll('.row .name')[5].click()", 5},
                                                  {"document.querySelectorAll('.row')[0].click()", 0}}) {
        const std::string before = window.tree_markup();
        page(window, script);
        expect_page_equals_tree(window, before, script.c_str());
        EXPECT_EQ(clicked.peek(), picked);
        EXPECT_EQ(page(window, "document.querySelector('.clicked').textContent"),
                  quoted("clicked " + std::to_string(picked)));
    }
}

// A random tree as the page's `write` shows it; with `named`, each element marked by its number
// in creation order (`data-n`) and each text being that number.
std::string random_markup(const test_support::RandomNode& node, std::size_t& number, bool named) {
    const auto escaped = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (c == '&') {
                out += "&amp;";
            } else if (c == '<') {
                out += "&lt;";
            } else if (c == '>') {
                out += "&gt;";
            } else if (c == '"') {
                out += "&quot;";
            } else {
                out += c;
            }
        }
        return out;
    };
    const std::string own = std::to_string(number++);
    if (node.text) return named ? own : escaped(node.tag_or_text);
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const platform::ui::Attribute& attribute : node.attributes) {
        attributes.emplace_back(attribute.name, attribute.value);
    }
    if (named) attributes.emplace_back("data-n", own);
    std::ranges::sort(attributes);
    std::string out = "<" + node.tag_or_text;
    for (const auto& [name, value] : attributes) out += " " + name + "=\"" + escaped(value) + "\"";
    out += ">";
    for (const test_support::RandomNode& child : node.children) out += random_markup(child, number, named);
    return out + "</" + node.tag_or_text + ">";
}

// Names every node of the tree by the id the writer gave it, as random_markup marks them.
void name_random_nodes(platform::ui::EditStreamWriter& writer, const test_support::RandomNode& node,
                       const std::vector<platform::ui::NodeId>& ids, std::size_t& number) {
    const platform::ui::NodeId id = ids[number];
    const std::string own = std::to_string(number++);
    if (node.text) {
        writer.set_text(id, own);
        return;
    }
    writer.set_attribute(id, "data-n", own);
    for (const test_support::RandomNode& child : node.children) name_random_nodes(writer, child, ids, number);
}

// The random trees of the edit stream's own tests, through the interpreter in the page: each
// seed's trees in one stream, which the page shows as they are (their values on the clones of
// the shapes in it); then a stream that names every node by the id the writer handed out, which
// must be the node the page counted to; then one that removes them all.
TEST_F(PageTest, RandomStreamsBuildTheTreesTheyWereWrittenFrom) {
    namespace ui = platform::ui;
    DesktopWindow& window = m_desktop->open(make_desktop_config("random"), ui::div().cls("blank"));
    ASSERT_TRUE(page_holds(window, "document.body.childNodes.length === 1 && !!document.querySelector('.blank')"));
    // As the window's own writer would, with ids past those of its tree.
    ui::EditStreamWriter writer(1'000'000);
    std::size_t instances = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const std::vector<test_support::RandomNode> trees = test_support::random_trees(seed);
        std::vector<ui::NodeId> ids;
        writer.place(ui::kBodyNode, ui::kNoNode);
        for (const test_support::RandomNode& tree : trees) write_random(writer, tree, ids);
        writer.close();
        const std::string built = writer.take();
        for (std::size_t at = built.find(",13,"); at != std::string::npos; at = built.find(",13,", at + 1)) ++instances;

        std::size_t number = 0;
        for (const test_support::RandomNode& tree : trees) name_random_nodes(writer, tree, ids, number);
        const std::string named = writer.take();
        number = 0;
        for (const test_support::RandomNode& tree : trees) {
            writer.remove(ids[number]);
            number += test_support::node_count(tree);
        }
        const std::string removed = writer.take();

        // The three in one script, the page read after each of the first two.
        const std::string answer = page(
            window, std::string("(() => {") + kWriteMarkup +
                        "const shown = () => [...document.body.childNodes].slice(1).map(write).join('');" +
                        apply_call(built) + "const built = shown();" + apply_call(named) + "const named = shown();" +
                        apply_call(removed) + "return [built, named, document.body.childNodes.length]; })()");
        const auto read = nlohmann::json::parse(answer, nullptr, false);
        ASSERT_TRUE(read.is_array() && read.size() == 3) << "seed " << seed << ": " << answer;
        std::string expected_built;
        std::string expected_named;
        std::size_t built_number = 0;
        std::size_t named_number = 0;
        for (const test_support::RandomNode& tree : trees) {
            expected_built += random_markup(tree, built_number, false);
            expected_named += random_markup(tree, named_number, true);
        }
        ASSERT_EQ(read[0], expected_built) << "seed " << seed << "\n" << built;
        ASSERT_EQ(read[1], expected_named) << "seed " << seed << "\n" << built << "\n" << named;
        ASSERT_EQ(read[2], 1) << "seed " << seed << "\n" << removed;
    }
    EXPECT_GT(instances, 200u);  // the page did clone shapes
}

// Home of the shop account behind our gateway over HTTPS, the stub az signed in, opened as the
// program opens an account window.
class HomePageTest : public PageTest {
 protected:
    void SetUp() override {
        PageTest::SetUp();
        screens::home::testing::write_shop(m_data.path());
        m_gateway = test_support::start_test_gateway(m_data.path());
    }
    void TearDown() override {
        PageTest::TearDown();
        m_gateway.reset();
    }

    services::local_store::CosmosAccount shop() const {
        return {.name = "shop-account",
                .resourceGroup = "rg-shop",
                .documentEndpoint = m_gateway->endpoint(),
                .subscription_id = "sub-1"};
    }

    // Runs `script` in the page with two helpers: `element(selector, text)`, the first element
    // matching the selector whose text is `text` (any text when it is empty), and
    // `type(field, value)`, which sets the field's value and sends the input event typing would.
    static void act(DesktopWindow& window, const std::string& script) {
        const std::string answer = page(window, R"((() => {
            const element = (selector, text = '') => {
                const found = [...document.querySelectorAll(selector)]
                    .find((e) => text === '' || e.textContent === text);
                if (!found) throw new Error(`no ${selector} ${text}`);
                return found;
            };
            const type = (target, value) => {
                target.value = value;
                target.dispatchEvent(new Event('input', {bubbles: true}));
            };
            )" + script + R"(;
            return 'done';
        })())");
        EXPECT_EQ(answer, R"("done")") << script;
    }

    test_support::StubAz m_signed_in{test_support::StubAz::Start::SignedIn};
    test_support::TempFolder m_data{"page-home-data"};
    std::unique_ptr<test_support::gateway::Gateway> m_gateway;
};

TEST_F(HomePageTest, ThePageBuiltFromTheEditStreamsEqualsTheTreeOnHome) {
    using screens::home::testing::flow;
    DesktopWindow& window =
        m_desktop->open(make_desktop_config(account_window_title(shop().name)), window_root_dom({.account = shop()}));
    // A button that may be clicked: the page sets `disabled` only once the program has heard
    // the typing, and a click on a disabled button does nothing.
    const auto enabled = [](const std::string& selector, const std::string& text) {
        return "[...document.querySelectorAll('" + selector + "')].some((e) => e.textContent === '" + text +
               "' && !e.disabled)";
    };
    expect_page_equals_tree_when(
        window, "document.querySelector('.follow-panel label')?.textContent === 'Follow one value of correlationId'",
        "scanned");

    act(window, "type(element('.follow-panel input'), '" + flow(3) + "')");
    ASSERT_TRUE(page_holds(window, enabled(".btn-primary", "Follow →")));
    act(window, "element('.btn-primary').click()");
    expect_page_equals_tree_when(window, "document.querySelectorAll('.block').length === 2", "followed");

    act(window, "document.querySelectorAll('.block')[1].click()");  // the payment, whose note holds markup
    expect_page_equals_tree_when(window, "document.querySelector('.doc-source')?.textContent === 'shop/payments'",
                                 "a block selected");

    act(window, "element('button', '⚙').click()");
    ASSERT_TRUE(page_holds(window, "!!document.querySelector('[title=\"status\"]')"));
    act(window, "element('[title=\"status\"]').click()");
    ASSERT_TRUE(page_holds(window, "!!document.querySelector('[placeholder=\"e.g. 3\"]')"));
    act(window, "type(element('[placeholder=\"e.g. 3\"]'), 'declined')");
    ASSERT_TRUE(page_holds(window, enabled("button", "Add rule")));
    act(window, "element('button', 'Add rule').click()");
    expect_page_equals_tree_when(window, "!!document.querySelector('.rule-chip')", "an error rule added");

    act(window, "element('button', '🔎').click()");
    expect_page_equals_tree_when(window, "document.querySelectorAll('.block.errored').length === 1",
                                 "the trace marked by the rule");

    for (const char* theme : {"light", ""}) {
        // A block's colour as soon as the body has its new class: reading it resolves the page's
        // styles, and a block that started a transition would still show the old theme's.
        act(window, std::string(R"(window.switched = null;
            new MutationObserver((records, observer) => {
                if (document.body.className !== ')") +
                        theme + R"(') return;
                window.switched = getComputedStyle(document.querySelector('.block')).backgroundColor;
                observer.disconnect();
            }).observe(document.body, {attributes: true, attributeFilter: ['class']});
            element('.btn-theme').click())");
        expect_page_equals_tree_when(window,
                                     std::string("document.body.className === '") + theme +
                                         "' && document.querySelector('.btn-theme').textContent === '" +
                                         (*theme ? "🌙" : "☀️") + "'",
                                     *theme ? "the light theme" : "the dark theme again");
        ASSERT_TRUE(page_holds(window, "window.switched !== null"));
        EXPECT_EQ(page(window, "window.switched"), *theme ? "\"rgb(239, 227, 210)\"" : "\"rgb(51, 40, 30)\"")
            << (*theme ? "the light theme" : "the dark theme");
    }
}

}  // namespace
}  // namespace larkspur
