// DocPanel in the headless host: the head, the document as pretty JSON with its counts, the
// copy button with its 1.4 s "copied" state on the manual clock, a refused clipboard, closing.
#include "screens/home/doc_panel.hpp"

#include "platform/ui/headless/headless_host.hpp"
#include "test_support/props_holder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

namespace larkspur::screens::home {
namespace {

namespace headless = platform::ui::headless;
using namespace std::chrono_literals;
using headless::DomNode;
using services::trace::Json;
using services::trace::TraceEvent;

// Holds the panel's props in a state value, so a test can hand it new props as Home would.
constexpr auto& Harness = test_support::PropsHolder<DocPanel>::component;

TraceEvent event_with(Json doc, std::string time_text = "2024-05-01 10:00:00.000") {
    TraceEvent event;
    event.id = "orders/placed#0";
    event.label = "OrderPlaced";
    event.time_text = std::move(time_text);
    event.source = "orders/placed";
    event.doc = std::move(doc);
    return event;
}

DocPanelProps props_for(TraceEvent event) {
    DocPanelProps props;
    props.source = event.source;
    props.event = std::move(event);
    return props;
}

const DomNode* copy_button(const headless::HeadlessWindow& window) { return window.by_class("doc-copy"); }

TEST(DocPanel, HeadTimeAndDocument) {
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(
                                          event_with(Json::parse(R"({"id":"a1","step":"placed","n":[1,{}]})"))))}));

    const DomNode* panel = window.by_class("doc-panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->tag, "aside");
    const DomNode* head = panel->by_class("doc-head");
    EXPECT_EQ(head->children.at(0)->attribute("style"), "min-width:0;");
    EXPECT_EQ(head->by_tag("h3")->text_content(), "OrderPlaced");
    EXPECT_EQ(head->by_class("doc-source")->text_content(), "orders/placed");
    EXPECT_EQ(head->by_class("btn")->text_content(), "✕");
    EXPECT_EQ(panel->by_class("meta")->text_content(), "2024-05-01 10:00:00.000");

    const DomNode* json = panel->by_class("doc-body")->by_tag("pre");
    EXPECT_TRUE(json->has_class("doc-json"));
    EXPECT_EQ(json->text_content(),
              "{\n  \"id\": \"a1\",\n  \"n\": [\n    1,\n    {}\n  ],\n  \"step\": \"placed\"\n}");
    EXPECT_EQ(copy_button(window)->attribute("class"), "doc-copy");
    EXPECT_EQ(copy_button(window)->attribute("title"), "Copy the document as JSON");
    EXPECT_EQ(copy_button(window)->text_content(), "copy");
    EXPECT_EQ(panel->by_class("doc-foot")->attribute("class"), "meta doc-foot");
}

// A body of 1.5 MiB: the text comes in pieces of at most 16 KiB, cut at line ends where there
// are some and never inside a character, which together are the document text.
TEST(DocPanel, ADocumentOfMegabytesIsShownInPiecesThatMakeItsText) {
    std::string body;
    while (body.size() < 1536 * 1024) body += "caf\u00e9 ";
    const Json doc = {{"a", "short"}, {"body", body}, {"lines", Json::array({1, 2, 3})}};
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(event_with(doc)))}));
    const DomNode* json = window.by_class("doc-json");
    const std::string expected = doc.dump(2);
    EXPECT_TRUE(json->text_content() == expected);
    const auto pieces = json->all_by_class("doc-piece");
    ASSERT_GT(pieces.size(), 90u);
    EXPECT_EQ(pieces[0]->text_content(), "{\n  \"a\": \"short\",\n");  // up to the body's line
    for (const DomNode* piece : pieces) {
        const std::string text = piece->text_content();
        EXPECT_LE(text.size(), 16u * 1024);
        EXPECT_NE(static_cast<unsigned char>(text.front()) & 0xC0, 0x80);
    }
    EXPECT_EQ(window.by_class("doc-foot")->text_content(), fmt::format("9 lines \u00b7 {} bytes", expected.size()));
}

TEST(DocPanel, WithoutATimeThereIsNoTimeLine) {
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(event_with(Json::object(), "")))}));
    const auto metas = window.all_by_class("meta");
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_TRUE(metas[0]->has_class("doc-foot"));
}

TEST(DocPanel, CountsLinesAndBytesOfThePrettyText) {
    struct Case {
        std::string doc;
        std::string foot;
    };
    const std::vector<Case> cases = {
        {R"({"a":1})", "3 lines · 12 bytes"},
        {R"({})", "1 lines · 2 bytes"},
        {R"(7)", "1 lines · 1 bytes"},
        {R"({"e":"éé"})", "3 lines · 17 bytes"},
        {R"({"a":[1,2],"b":{"c":null}})", "9 lines · 57 bytes"},
        {R"({"text":"one\ntwo"})", "3 lines · 24 bytes"},
    };
    headless::HeadlessHost host;
    ui::Signal<DocPanelProps> props(props_for(event_with(Json::object())));
    auto& window = host.open(Harness({.props = props}));
    for (const Case& c : cases) {
        props.set(props_for(event_with(Json::parse(c.doc))));
        host.run_ready();
        EXPECT_EQ(window.by_class("doc-foot")->text_content(), c.foot) << c.doc << " shown as\n"
                                                                       << window.by_tag("pre")->text_content();
    }
}

TEST(DocPanel, APrettyTextBeyond16MiBIsNotShown) {
    // 250 levels, then 40,000 numbers: 80 KB of JSON, over 20 MB once every line is indented.
    std::string text = std::string(250, '[');
    for (int i = 0; i < 40000; ++i) text += i == 0 ? "1" : ",1";
    text += std::string(250, ']');
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(event_with(Json::parse(text))))}));

    const std::string shown = "could not render document: its text is longer than 16 MiB";
    EXPECT_EQ(window.by_tag("pre")->text_content(), shown);
    EXPECT_EQ(window.by_class("doc-foot")->text_content(), "1 lines · 57 bytes");
    window.click(copy_button(window));
    EXPECT_EQ(host.clipboard, shown);
}

TEST(DocPanel, MarkupInsideTheDocumentStaysText) {
    const std::string hostile = "</pre><img src=x onerror=alert(1)>";
    headless::HeadlessHost host;
    auto& window =
        host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(event_with(Json{{"note", hostile}})))}));

    EXPECT_EQ(window.by_tag("pre")->text_content(), "{\n  \"note\": \"" + hostile + "\"\n}");
    EXPECT_EQ(window.by_tag("img"), nullptr);
    EXPECT_EQ(window.all_by_tag("pre").size(), 1u);
}

TEST(DocPanel, CopyPutsThePrettyJsonOnTheClipboardAndShowsCopiedFor1400ms) {
    headless::HeadlessHost host;
    ui::Signal<DocPanelProps> props(props_for(event_with(Json{{"a", 1}})));
    auto& window = host.open(Harness({.props = props}));

    window.click(copy_button(window));
    EXPECT_EQ(host.clipboard, "{\n  \"a\": 1\n}");
    EXPECT_EQ(copy_button(window)->attribute("class"), "doc-copy done");
    EXPECT_EQ(copy_button(window)->text_content(), "copied");

    // Another selected event only changes the props; the flag keeps its value.
    host.advance(500ms);
    props.set(props_for(event_with(Json{{"b", 2}})));
    host.advance(899ms);
    EXPECT_EQ(copy_button(window)->text_content(), "copied");
    EXPECT_EQ(window.by_tag("pre")->text_content(), "{\n  \"b\": 2\n}");

    host.advance(1ms);
    EXPECT_EQ(copy_button(window)->attribute("class"), "doc-copy");
    EXPECT_EQ(copy_button(window)->text_content(), "copy");
}

TEST(DocPanel, TheFirstOfTwoCopiesEndsTheCopiedState) {
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(event_with(Json{{"a", 1}})))}));

    window.click(copy_button(window));
    host.advance(1000ms);
    window.click(copy_button(window));
    host.advance(399ms);
    EXPECT_EQ(copy_button(window)->text_content(), "copied");
    host.advance(1ms);
    EXPECT_EQ(copy_button(window)->text_content(), "copy");
    host.advance(1400ms);
    EXPECT_EQ(copy_button(window)->text_content(), "copy");
}

TEST(DocPanel, ARefusedClipboardChangesNothing) {
    headless::HeadlessHost host;
    host.refuse_clipboard = true;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props_for(event_with(Json{{"a", 1}})))}));

    window.click(copy_button(window));
    host.run_until_idle();
    EXPECT_FALSE(host.clipboard.has_value());
    EXPECT_EQ(copy_button(window)->attribute("class"), "doc-copy");
    EXPECT_EQ(copy_button(window)->text_content(), "copy");
    EXPECT_EQ(host.executor().pending_timers(), 0u);
}

TEST(DocPanel, CloseCallsOnClose) {
    int closes = 0;
    DocPanelProps props = props_for(event_with(Json::object()));
    props.on_close = [&] { ++closes; };
    headless::HeadlessHost host;
    auto& window = host.open(Harness({.props = ui::Signal<DocPanelProps>(props)}));

    window.click(window.by_text("✕"));
    EXPECT_EQ(closes, 1);
    EXPECT_NE(window.by_class("doc-panel"), nullptr);
}

}  // namespace
}  // namespace larkspur::screens::home
