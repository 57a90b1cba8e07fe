// A block selected near the right edge of the lanes stays in view when the document panel opens
// beside them and narrows their scroller; a block that stays in view is not scrolled to.
#include <chrono>
#include <thread>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

namespace larkspur::tests::e2e {
namespace {

// Where a block is against the part of its lanes' scroller that shows the lanes' bodies (right
// of the sticky lane heads, left of the scroller's right edge), and the scroller's position.
const std::string kPlaceScript = R"(
const block = arguments[0];
const scroller = block.closest('.trace-scroll');
const view = scroller.getBoundingClientRect();
const head = block.closest('.lane').querySelector('.lane-head').getBoundingClientRect();
const box = block.getBoundingClientRect();
return {left: box.left - head.right, right: view.left + scroller.clientLeft + scroller.clientWidth - box.right,
        scrollLeft: scroller.scrollLeft, width: scroller.clientWidth, selected: block.classList.contains('selected')};
)";

// Two frames drawn after now: what the page does after a change is done by then.
const std::string kFramesScript = R"(
window.framesDrawn = false;
requestAnimationFrame(() => requestAnimationFrame(() => { window.framesDrawn = true; }));
)";

class SelectionInViewTest : public EndToEndTest {
 protected:
    void show_trace() {
        ASSERT_NO_FATAL_FAILURE(open_demo_account());
        ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
        ASSERT_TRUE(page().click(kTraceTab));
        ASSERT_TRUE(page().type(kFollowInput, kDeclinedOrder + kEnterKey));
        ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "6 reached", Match::Exact));
    }

    // The block placed furthest right, or furthest left, on the lanes.
    Element block_at(bool right) {
        auto found = page().run(R"(
// As the program placed it: a block not built yet has its attributes kept by the page.
const leftOf = (block) => {
  const probe = document.createElement('div');
  probe.setAttribute('style', window.larkspur.attribute(block, 'style') ?? '');
  return parseFloat(probe.style.left);
};
let best = null;
for (const block of document.querySelectorAll('.trace-track .block')) {
  const left = leftOf(block);
  if (best === null || (arguments[0] ? left > leftOf(best) : left < leftOf(best))) best = block;
}
return best;)",
                                Json::array({right}));
        EXPECT_TRUE(found) << found.error();
        auto element = element_from(found ? *found : Json());
        EXPECT_TRUE(element) << element.error();
        return element ? *element : Element{};
    }

    Json place(const Element& block) {
        auto placed = page().run(kPlaceScript, Json::array({to_json(block)}));
        EXPECT_TRUE(placed) << placed.error();
        return placed ? *placed : Json::object();
    }

    // Polls until `holds` says yes of the block's place, or the page's deadline passes.
    template <class Holds>
    ::testing::AssertionResult eventually(const Element& block, Holds&& holds) {
        const auto deadline = std::chrono::steady_clock::now() + page().limit();
        Json last;
        while (std::chrono::steady_clock::now() < deadline) {
            last = place(block);
            if (holds(last)) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << "the block's place: " << last.dump();
    }

    ::testing::AssertionResult frames_drawn() {
        if (auto started = page().run(kFramesScript); !started) return ::testing::AssertionFailure() << started.error();
        const auto deadline = std::chrono::steady_clock::now() + page().limit();
        while (std::chrono::steady_clock::now() < deadline) {
            auto drawn = page().run("return window.framesDrawn === true;");
            if (drawn && drawn->is_boolean() && drawn->get<bool>()) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionFailure() << "no frame was drawn";
    }
};

TEST_F(SelectionInViewTest, ABlockNearTheRightEdgeIsScrolledBackIntoViewWhenThePanelOpens) {
    ASSERT_NO_FATAL_FAILURE(show_trace());
    const Element block = block_at(true);
    auto clicked = page().driver().click(block);  // scrolls it into view first, as a user would
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(page().shows(".doc-panel .doc-head h3"));
    const Json placed = place(block);
    EXPECT_TRUE(placed.value("selected", false));
    EXPECT_TRUE(
        eventually(block, [](const Json& at) { return at.value("left", -1.0) >= 0 && at.value("right", -1.0) >= 0; }));
    // The panel took its width from the lanes: without the scroll the block would be hidden.
    EXPECT_LT(place(block).value("width", 0), 700);
}

TEST_F(SelectionInViewTest, ABlockThatStaysInViewIsNotScrolledTo) {
    ASSERT_NO_FATAL_FAILURE(show_trace());
    const Element block = block_at(false);
    const double scrolled = place(block).value("scrollLeft", -1.0);
    auto clicked = page().driver().click(block);
    ASSERT_TRUE(clicked) << clicked.error();
    ASSERT_TRUE(page().shows(".doc-panel .doc-head h3"));
    ASSERT_TRUE(frames_drawn());
    const Json placed = place(block);
    EXPECT_TRUE(placed.value("selected", false));
    EXPECT_EQ(placed.value("scrollLeft", -1.0), scrolled);
    EXPECT_GE(placed.value("left", -1.0), 0);
    EXPECT_GE(placed.value("right", -1.0), 0);
}

}  // namespace
}  // namespace larkspur::tests::e2e
