// The follow panel's wiring in Home: the debounced suggestions, stale searches dropped, and the
// follow by button, Enter, suggestion, recent chip, and forgetting the recent values.
#include "screens/home/home_fixture.hpp"

#include <chrono>

namespace larkspur::screens::home::testing {
namespace {

using namespace std::chrono_literals;
using services::local_store::Entry;

// The fixture adds readers for the suggestion rows and the searching indicator to HomeScreen.
class Suggestions : public HomeScreen {
 protected:
    HeadlessWindow& ready() {
        // The gateway starts only once per fixture, so a test that opens several windows, like the
        // button/Enter loop, reuses it.
        if (!m_gateway) start_gateway();
        HeadlessWindow& window = open();
        // Settling here lets the window's startup work finish before a test types, so the effect
        // already has a chosen key when input arrives.
        m_host.run_until_idle();
        return window;
    }

    // Returns the texts of the suggestion rows in screen order.
    static std::vector<std::string> suggestions(const HeadlessWindow& window) {
        return texts_of(window, "suggest-row");
    }
    // The indicator is found by its text alone, so renaming that text breaks every test below.
    static bool searching(const HeadlessWindow& window) { return window.by_text("searching…") != nullptr; }
};

TEST_F(Suggestions, SearchOnlyOnceTheInputRestedFor350ms) {
    HeadlessWindow& window = ready();
    window.input(follow_input(window), "a716-00000000000");
    EXPECT_TRUE(searching(window));
    // At 349 ms the task is still asleep. The next millisecond wakes it at 350 ms, and the job
    // finishes within that same advance.
    m_host.advance(349ms);
    EXPECT_TRUE(searching(window));
    EXPECT_TRUE(suggestions(window).empty());
    m_host.advance(1ms);
    EXPECT_FALSE(searching(window));
    EXPECT_EQ(suggestions(window), (std::vector<std::string>{flow(1), flow(2), flow(3), flow(4), flow(5), flow(6)}));
}

TEST_F(Suggestions, OnlyTheInputThatStaysIsSearchedAndPublished) {
    HeadlessWindow& window = ready();
    window.input(follow_input(window), "a716-00000000000");
    m_host.advance(200ms);
    // Once trimmed, this reads "a716-000000000004", a different search. That cancels the first
    // one, which woke at 200 ms into its sleep.
    window.input(follow_input(window), "  a716-000000000004 ");
    m_host.advance(150ms);  // the first search finds the input changed and writes nothing
    // The flag is still on, because the dropped task returned without publishing and only a task
    // that publishes turns it off.
    EXPECT_TRUE(searching(window));
    EXPECT_TRUE(suggestions(window).empty());
    // The second task was spawned at 200 ms and wakes at 200 + 350 = 550 ms, which is exactly 200
    // + 150 + 200.
    m_host.advance(200ms);
    EXPECT_FALSE(searching(window));
    EXPECT_EQ(suggestions(window), (std::vector<std::string>{flow(4)}));
}

TEST_F(Suggestions, AShortInputClearsTheListAndAStaleSearchStaysSilent) {
    HeadlessWindow& window = ready();
    window.input(follow_input(window), "a716-00000000000");
    m_host.advance(350ms);
    ASSERT_EQ(suggestions(window).size(), 6u);
    // The text is unchanged after trimming, yet the edit still reruns the effect and spawns
    // another waiting task.
    window.input(follow_input(window), "a716-00000000000 ");  // the same search once trimmed
    // " a7 " trims to a text under the minimum length, so the list and flag clear immediately.
    window.input(follow_input(window), " a7 ");
    EXPECT_TRUE(suggestions(window).empty());
    EXPECT_FALSE(searching(window));
    // The task from the previous edit wakes during this second, finds "a7", and stays silent.
    m_host.advance(1s);
    EXPECT_TRUE(suggestions(window).empty());
}

TEST_F(Suggestions, APickedSuggestionIsFollowed) {
    HeadlessWindow& window = ready();
    window.input(follow_input(window), "000000000004");
    m_host.advance(350ms);
    window.click(window.by_text(flow(4)));
    EXPECT_NE(window.by_text("Following the value across containers..."), nullptr);
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), "correlationId = " + flow(4));
}

TEST_F(Suggestions, ButtonAndEnterFollowTheTrimmedValue) {
    // The loop follows once by button and once by Enter, each in a fresh window closed at the end,
    // so both values land in the recent list.
    for (const bool by_enter : {false, true}) {
        HeadlessWindow& window = ready();
        window.input(follow_input(window), "  " + flow(by_enter ? 2 : 1) + "\t");
        if (by_enter) {
            window.keydown(follow_input(window), "Enter");
        } else {
            window.click(follow_button(window));
        }
        m_host.run_until_idle();
        EXPECT_EQ(heading(window), "correlationId = " + flow(by_enter ? 2 : 1)) << by_enter;
        m_host.close(window);
    }
    // Two different values were followed, so there are two recent entries.
    EXPECT_EQ(services::local_store::recent_values_for(m_endpoint).size(), 2u);
}

TEST_F(Suggestions, RecentChipsFollowAndClearForgetsThem) {
    HeadlessWindow& window = ready();
    follow(window, flow(1));
    follow(window, flow(2));
    m_host.run_until_idle();
    // The recent chip is found by its title: the value, a newline, then the key it was traced on.
    window.click(window.by_attribute("title", flow(1) + "\ntraced on correlationId"));
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), "correlationId = " + flow(1));
    // Following flow(1) again puts it back at the front, ahead of flow(2), which was followed
    // after it.
    EXPECT_EQ(services::local_store::recent_values_for(m_endpoint).front(),
              (Entry{.value = flow(1), .key = "correlationId"}));

    window.click(window.by_text("clear"));
    EXPECT_EQ(window.by_class("recent-row"), nullptr);
    EXPECT_TRUE(services::local_store::recent_values_for(m_endpoint).empty());
}

}  // namespace
}  // namespace larkspur::screens::home::testing
