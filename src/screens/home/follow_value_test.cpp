// FollowValue in the headless host: the input and its follow button, Enter, the suggestion
// area, the recent-value chips, and shorten_value.
#include "screens/home/follow_value.hpp"

#include "platform/text/text.hpp"
#include "platform/ui/headless/headless_host.hpp"
#include "test_support/props_holder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace larkspur::screens::home {
namespace {

namespace headless = platform::ui::headless;
using headless::DomNode;
using services::local_store::Entry;

// Holds the panel's props in a state value, so a test can hand it new props as Home would.
constexpr auto& Harness = test_support::PropsHolder<FollowValue>::component;

// One panel with every callback recorded.
class FollowValueTest : public ::testing::Test {
 protected:
    headless::HeadlessWindow& open(FollowValueProps props) {
        props.on_follow = [this](std::string value) { followed.push_back(std::move(value)); };
        props.on_input = [this](std::string value) { inputs.push_back(std::move(value)); };
        props.on_clear = [this] { ++clears; };
        m_props = ui::Signal<FollowValueProps>(props);
        return host.open(Harness({.props = m_props}));
    }

    // New props for the mounted panel, keeping its callbacks.
    void update(const std::function<void(FollowValueProps&)>& change) {
        FollowValueProps next = m_props.peek();
        change(next);
        m_props.set(next);
        host.run_ready();
    }

    const DomNode* input(headless::HeadlessWindow& window) { return window.by_tag("input"); }
    const DomNode* follow_button(headless::HeadlessWindow& window) { return window.by_class("btn-primary"); }

    headless::HeadlessHost host;
    std::vector<std::string> followed;
    std::vector<std::string> inputs;
    int clears = 0;

 private:
    ui::Signal<FollowValueProps> m_props;
};

const std::vector<Entry> kRecent = {{.value = "req-7f3a9c21-0b44-4e1d-9a77-5c0e2d1f8b66", .key = "correlationId"},
                                    {.value = "ord-42", .key = "orderId"}};

TEST_F(FollowValueTest, WithoutRecentValuesStartsEmptyAndCannotFollow) {
    auto& window = open({.key_name = "correlationId"});

    EXPECT_TRUE(window.by_class("panel")->has_class("follow-panel"));
    EXPECT_EQ(window.by_class("follow-row")->by_tag("label")->text_content(), "Follow one value of correlationId");
    const DomNode* field = input(window);
    EXPECT_EQ(field->attribute("type"), "text");
    EXPECT_EQ(field->attribute("placeholder"), "paste a value, or type part of one…");
    EXPECT_EQ(field->value(), "");
    EXPECT_EQ(follow_button(window)->text_content(), "Follow →");
    EXPECT_TRUE(follow_button(window)->disabled());
    EXPECT_EQ(window.by_class("recent-row"), nullptr);
    EXPECT_EQ(window.by_class("suggest-list"), nullptr);
}

TEST_F(FollowValueTest, StartsWithTheMostRecentValueAndKeepsItWhenRecentChanges) {
    auto& window = open({.key_name = "correlationId", .recent = kRecent});
    EXPECT_EQ(input(window)->value(), kRecent[0].value);
    EXPECT_FALSE(follow_button(window)->disabled());

    update([](FollowValueProps& p) { p.recent = {{.value = "newer", .key = "k"}}; });
    EXPECT_EQ(input(window)->value(), kRecent[0].value);
}

TEST_F(FollowValueTest, TypingReportsTheRawTextAndFollowsItTrimmed) {
    struct Case {
        std::string typed;
        bool enabled;
        std::vector<std::string> followed;  // by the button and again by Enter
    };
    const std::vector<Case> cases = {
        {"  abc-1 ", true, {"abc-1", "abc-1"}},
        {"   ", false, {}},
        {"", false, {}},
        {"x", true, {"x", "x"}},
    };
    auto& window = open({.key_name = "k"});
    for (const Case& c : cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        inputs.clear();
        followed.clear();
        window.input(input(window), c.typed);
        EXPECT_EQ(inputs, std::vector<std::string>{c.typed});
        EXPECT_EQ(input(window)->value(), c.typed);
        EXPECT_EQ(follow_button(window)->disabled(), !c.enabled);
        window.click(follow_button(window));
        window.keydown(input(window), "Enter");
        window.keydown(input(window), "a");
        EXPECT_EQ(followed, c.followed);
        EXPECT_EQ(input(window)->value(), c.typed);
    }
}

TEST_F(FollowValueTest, WhileTracingFollowingIsBlockedButClearAndSuggestionsStayActive) {
    auto& window = open({.key_name = "k", .recent = kRecent, .suggestions = {"abc-1"}, .tracing = true});

    EXPECT_EQ(follow_button(window)->text_content(), "Following...");
    EXPECT_TRUE(follow_button(window)->disabled());
    window.keydown(input(window), "Enter");
    for (const DomNode* chip : window.all_by_class("recent-chip")) EXPECT_TRUE(chip->disabled());
    window.click(window.by_class("recent-chip"));
    EXPECT_TRUE(followed.empty());

    window.click(window.by_class("suggest-row"));
    EXPECT_EQ(followed, std::vector<std::string>{"abc-1"});
    window.click(window.by_class("recent-clear"));
    EXPECT_EQ(clears, 1);

    update([](FollowValueProps& p) { p.tracing = false; });
    EXPECT_EQ(follow_button(window)->text_content(), "Follow →");
    EXPECT_FALSE(follow_button(window)->disabled());
    EXPECT_FALSE(window.by_class("recent-chip")->disabled());
}

TEST_F(FollowValueTest, SuggestionAreaByTextSearchAndSuggestions) {
    struct Case {
        std::string name;
        std::string typed;
        bool searching;
        std::vector<std::string> suggestions;
        std::vector<std::string> rows;  // texts of the suggestion rows
        bool list;                      // a suggest-list is shown
        bool searching_note;            // it holds "searching…"
    };
    const std::vector<Case> cases = {
        {"search under way, nothing yet", "abcd", true, {}, {}, true, true},
        {"search under way, earlier results", "abcd", true, {"abcd-1", "abcd-2"}, {"abcd-1", "abcd-2"}, true, false},
        {"no search, nothing", "abcd", false, {}, {}, false, false},
        {"no search, results", "abcd", false, {"abcd-1", "xabcd"}, {"abcd-1", "xabcd"}, true, false},
        {"typed one of them, spaces around", " abcd-1  ", false, {"abcd-1", "abcd-2"}, {}, false, false},
        {"typed one of them while searching", "abcd-2", true, {"abcd-1", "abcd-2"}, {}, false, false},
        {"only a prefix of one", "abcd-", false, {"abcd-1"}, {"abcd-1"}, true, false},
    };
    auto& window = open({.key_name = "k"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update([&](FollowValueProps& p) {
            p.searching = c.searching;
            p.suggestions = c.suggestions;
        });
        window.input(input(window), c.typed);
        const DomNode* list = window.by_class("suggest-list");
        ASSERT_EQ(list != nullptr, c.list) << window.body().to_markup();
        if (!list) continue;
        EXPECT_EQ(list->by_class("suggest-empty") != nullptr, c.searching_note);
        if (c.searching_note) {
            EXPECT_EQ(list->text_content(), "searching…");
        }
        std::vector<std::string> rows;
        for (const DomNode* row : list->all_by_class("suggest-row")) {
            EXPECT_EQ(row->tag, "button");
            rows.push_back(row->text_content());
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(FollowValueTest, PickingASuggestionFollowsItWithoutReportingInput) {
    auto& window = open({.key_name = "k", .suggestions = {"abcd-1", "abcd-2"}});
    window.input(input(window), "abcd");
    inputs.clear();

    window.click(window.by_text("abcd-2"));
    EXPECT_EQ(followed, std::vector<std::string>{"abcd-2"});
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(input(window)->value(), "abcd-2");
    // The input now equals a suggestion, so the list goes away.
    EXPECT_EQ(window.by_class("suggest-list"), nullptr);
}

// A value of a payload field, as a suggestion and as a recent value: its start is shown, the
// whole of it followed.
TEST_F(FollowValueTest, HugeValuesAreShownCutAndFollowedWhole) {
    const std::string payload = std::string(1536 * 1024, 'p') + "-end";
    const std::string cut = std::string(platform::text::kShownTextScalars - 1, 'p') + "\u2026";
    auto& window = open(
        {.key_name = "body", .recent = {{.value = payload, .key = "body"}}, .suggestions = {payload + "-2", "short"}});
    const DomNode* chip = window.by_class("recent-chip");
    EXPECT_EQ(chip->text_content(), "pppppppppp\u2026pp-end");
    EXPECT_EQ(chip->attribute("title"), cut + "\ntraced on body");
    window.input(input(window), "pp");
    const auto rows = window.all_by_class("suggest-row");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->text_content(), cut);
    EXPECT_EQ(rows[1]->text_content(), "short");
    window.click(rows[0]);
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_TRUE(followed[0] == payload + "-2");
    EXPECT_TRUE(input(window)->value() == payload + "-2");
}

TEST_F(FollowValueTest, RecentChipsFollowTheirValueAndClearForgets) {
    auto& window = open({.key_name = "correlationId", .recent = kRecent});

    const DomNode* row = window.by_class("recent-row");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->by_class("recent-label")->text_content(), "Recent");
    EXPECT_NE(row->by_class("spacer"), nullptr);
    const auto chips = row->all_by_class("recent-chip");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->text_content(), "req-7f3a9c…1f8b66");
    EXPECT_EQ(chips[0]->attribute("title"), kRecent[0].value + "\ntraced on correlationId");
    EXPECT_EQ(chips[1]->text_content(), "ord-42");
    EXPECT_EQ(chips[1]->attribute("title"), "ord-42\ntraced on orderId");

    window.click(chips[1]);
    EXPECT_EQ(followed, std::vector<std::string>{"ord-42"});
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(input(window)->value(), "ord-42");

    const DomNode* clear = row->by_class("recent-clear");
    EXPECT_EQ(clear->text_content(), "clear");
    EXPECT_EQ(clear->attribute("title"), "Forget these values");
    window.click(clear);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(followed.size(), 1u);
}

TEST(ShortenValue, CutsLongValuesByCharacters) {
    struct Case {
        std::string value;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", "1234567890…678901"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghij…uvwxyz"},
        // 20 two-byte characters stay; 21 are cut between characters.
        {"éééééééééééééééééééé", "éééééééééééééééééééé"},
        {"ééééééééééééééééééééa", "éééééééééé…éééééa"},
        {"😀😀😀😀😀😀😀😀😀😀x😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀…😀😀😀😀😀😀"},
    };
    for (const Case& c : cases) EXPECT_EQ(shorten_value(c.value), c.shown) << c.value;
}

}  // namespace
}  // namespace larkspur::screens::home
