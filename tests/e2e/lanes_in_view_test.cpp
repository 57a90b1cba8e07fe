// The blocks that a scroll brings on screen are built and laid out in the frame that draws the
// scroll: the page marks them in the scroll's event, before the frame's animation frame callbacks,
// its layout and its paint. On a larger trace the lanes and blocks far from the view are neither,
// and no height or scroll extent depends on that.
#include <chrono>
#include <thread>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"
#include "tests/e2e/screen_parts.hpp"

namespace larkspur::tests::e2e {
namespace {

// Scrolls the lanes sideways to each end and the main column to its foot and back, and reads in
// the animation frame callbacks of the frame each scroll is drawn in how many blocks within the
// view are left out of the page's layout or not built, of how many within the view.
const std::string kScrollScript = R"(
window.lanesInViewNoted = null;
const done = (noted) => { window.lanesInViewNoted = noted; };
const lanes = document.querySelector('.trace-scroll');
const column = document.querySelector('.main-screen');
// A block's inline style as the program set it: a block not built yet has its attributes kept
// by the page.
const held = (block) => {
  const probe = document.createElement('div');
  probe.setAttribute('style', window.larkspur.attribute(block, 'style') ?? '');
  return probe.style;
};
// Neither the element nor any of its parents below `top` is left out of the layout.
const displayed = (element, top) => {
  for (let at = element; at !== null && at !== top; at = at.parentElement) {
    if (getComputedStyle(at).display === 'none') return false;
  }
  return true;
};
const meets = (a, b) => a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
const unmarked = [];
const seen = [];
const check = () => {
  const view = lanes.getBoundingClientRect();
  const down = column.getBoundingClientRect();
  const screen = {left: view.left, right: view.right, top: Math.max(view.top, down.top),
                  bottom: Math.min(view.bottom, down.bottom)};
  let missing = 0;
  let within = 0;
  // Where each block is drawn when laid out: from its lane, the track's content edge (where
  // every body starts) and its inline place, since one left out, or in a body left out, has no box.
  const track = lanes.querySelector('.trace-track');
  const edge = track.getBoundingClientRect().left + parseFloat(getComputedStyle(track).paddingLeft);
  for (const lane of lanes.querySelectorAll('.lane')) {
    const frame = lane.getBoundingClientRect();
    for (const block of lane.querySelectorAll('.block')) {
      const placed = held(block);
      const left = edge + parseFloat(placed.left);
      const box = {left, right: left + parseFloat(placed.width), top: frame.top, bottom: frame.bottom};
      if (!meets(box, screen)) continue;
      ++within;
      const shown = block.hasAttribute('data-in-view') && displayed(block, track);
      if (!shown || block.querySelector('.block-label') === null) ++missing;
    }
  }
  unmarked.push(missing);
  seen.push(within);
};
const steps = [
  () => { lanes.scrollLeft = lanes.scrollWidth; },
  () => { lanes.scrollLeft = 0; },
  () => { column.scrollTop = column.scrollHeight; },
  () => { column.scrollTop = 0; },
];
const next = (index) => {
  if (index === steps.length) {
    done({unmarked, seen, windowed: document.querySelector('.trace-track').hasAttribute('data-windowed'),
          scrolls: lanes.scrollWidth > lanes.clientWidth});
    return;
  }
  steps[index]();
  requestAnimationFrame(() => { check(); setTimeout(() => next(index + 1), 50); });
};
next(0);
)";

// The heights of the lanes and the scroll extents, with the page's windowing and (`true`)
// without it; what the page left out and did not build, of all.
const std::string kSizesScript = R"(
const track = document.querySelector('.trace-track');
const column = document.querySelector('.main-screen');
const lanes = document.querySelector('.trace-scroll');
const sizes = () => ({lanes: [...track.querySelectorAll('.lane')].map((lane) => lane.getBoundingClientRect().height),
                      down: column.scrollHeight, across: lanes.scrollWidth});
const counts = {
  lanes: track.querySelectorAll('.lane').length,
  bodiesLeftOut: [...track.querySelectorAll('.lane-body')].filter((b) => getComputedStyle(b).display === 'none').length,
  stretches: track.querySelectorAll('.lane-stretch').length,
  // Of the lanes whose body is displayed.
  stretchesLeftOut: [...track.querySelectorAll('.lane-stretch')]
    .filter((s) => getComputedStyle(s.parentElement).display !== 'none' && getComputedStyle(s).display === 'none')
    .length,
  blocks: track.querySelectorAll('.block').length,
  blocksNotBuilt: [...track.querySelectorAll('.block')].filter((block) => block.firstChild === null).length,
};
const windowed = sizes();
track.removeAttribute('data-windowed');
const whole = sizes();
track.setAttribute('data-windowed', '');
return {windowed, whole, counts};
)";

// Follows the value and scrolls as above, waiting for the page's notes.
Json scrolled(Page& page) {
    auto started = page.run(kScrollScript);
    if (!started) return Json(started.error());
    const auto deadline = std::chrono::steady_clock::now() + page.limit();
    while (std::chrono::steady_clock::now() < deadline) {
        auto read = page.run("return window.lanesInViewNoted;");
        if (!read) return Json(read.error());
        if (read->is_object()) return *read;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Json("the scrolls did not end");
}

// Every scroll above drew every block within the view, built and laid out, in its own frame.
void expect_drawn_in_their_frames(const Json& noted) {
    ASSERT_TRUE(noted.is_object()) << noted.dump();
    EXPECT_TRUE(noted.value("windowed", false)) << noted.dump();
    EXPECT_TRUE(noted.value("scrolls", false)) << noted.dump();
    EXPECT_EQ(noted["unmarked"], Json::array({0, 0, 0, 0})) << noted.dump();
    for (const Json& within : noted["seen"]) EXPECT_GT(within.get<int>(), 0) << noted.dump();
}

class LanesInViewTest : public EndToEndTest {};

TEST_F(LanesInViewTest, WhatAScrollBringsOnScreenIsLaidOutInTheFrameThatDrawsIt) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().type(kFollowInput, kDeclinedOrder + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "6 reached", Match::Exact));
    // The document panel narrows the lanes, so that they scroll sideways.
    ASSERT_TRUE(page().click(".trace-track .block"));
    ASSERT_TRUE(page().shows(".doc-panel .doc-head h3"));
    expect_drawn_in_their_frames(scrolled(page()));
}

// Twelve containers of 60 short documents, a third of each of one kind: following that kind draws
// 12 lanes of 20 blocks, more than the window shows down and across, each lane's blocks in two
// stretches.
const test_support::PayloadAccountShape kLarger{.containers = 12, .documents = 60, .payload_bytes = 64};

class LargerTraceTest : public PayloadAccountTest {
 protected:
    LargerTraceTest() : PayloadAccountTest(kLarger) {}
};

TEST_F(LargerTraceTest, LanesAndBlocksFarFromTheViewAreLeftOutWithoutChangingASize) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    ASSERT_TRUE(page().click(kSetupTab));
    ASSERT_TRUE(page().click(kKeySelect + std::string(" option"), "kind  —  12/12 containers"));
    ASSERT_TRUE(page().click(kTraceTab));
    ASSERT_TRUE(page().type(kFollowInput, std::string("parsed") + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "12 reached", Match::Exact));

    auto sizes = page().run(kSizesScript);
    ASSERT_TRUE(sizes) << sizes.error();
    const Json& counts = (*sizes)["counts"];
    EXPECT_EQ(counts["lanes"], 12) << sizes->dump();
    EXPECT_EQ(counts["blocks"], 240) << sizes->dump();
    EXPECT_GT(counts["bodiesLeftOut"].get<int>(), 0) << sizes->dump();
    EXPECT_EQ(counts["stretches"], 24) << sizes->dump();  // 16 blocks and 4 in each lane
    EXPECT_GT(counts["stretchesLeftOut"].get<int>(), 0) << sizes->dump();
    EXPECT_GT(counts["blocksNotBuilt"].get<int>(), 120) << sizes->dump();
    EXPECT_EQ((*sizes)["windowed"], (*sizes)["whole"]) << sizes->dump();

    expect_drawn_in_their_frames(scrolled(page()));
}

}  // namespace
}  // namespace larkspur::tests::e2e
