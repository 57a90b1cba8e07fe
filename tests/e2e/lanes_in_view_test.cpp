// The blocks that a scroll brings on screen are laid out in the frame that draws the scroll: the
// page marks them in the scroll's event, before the frame's animation frame callbacks, its layout
// and its paint.
#include <chrono>
#include <thread>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"

namespace larkspur::tests::e2e {
namespace {

// Scrolls the lanes sideways to each end and the main column to its foot and back, and reads in
// the animation frame callbacks of the frame each scroll is drawn in how many blocks within the
// view are left out of the page's layout, of how many within the view.
const std::string kScrollScript = R"(
window.lanesInViewNoted = null;
const done = (noted) => { window.lanesInViewNoted = noted; };
const lanes = document.querySelector('.trace-scroll');
const column = document.querySelector('.main-screen');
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
  // Where each block is drawn when laid out: from its lane's body and its inline place, since
  // one left out has no box.
  for (const body of lanes.querySelectorAll('.lane-body')) {
    const frame = body.getBoundingClientRect();
    for (const block of body.querySelectorAll('.block')) {
      const left = frame.left + parseFloat(block.style.left);
      const box = {left, right: left + parseFloat(block.style.width), top: frame.top, bottom: frame.bottom};
      if (!meets(box, screen)) continue;
      ++within;
      if (!block.hasAttribute('data-in-view') || getComputedStyle(block).display === 'none') ++missing;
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

class LanesInViewTest : public EndToEndTest {};

TEST_F(LanesInViewTest, WhatAScrollBringsOnScreenIsLaidOutInTheFrameThatDrawsIt) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    ASSERT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    ASSERT_TRUE(page().click(".topbar-tab[title^='Trace']"));
    ASSERT_TRUE(page().type(".follow-panel input[type='text']", kDeclinedOrder + kEnterKey));
    ASSERT_TRUE(page().shows(".trace-panel .panel-head .chip", "6 reached", Match::Exact));
    // The document panel narrows the lanes, so that they scroll sideways.
    ASSERT_TRUE(page().click(".trace-track .block"));
    ASSERT_TRUE(page().shows(".doc-panel .doc-head h3"));
    auto started = page().run(kScrollScript);
    ASSERT_TRUE(started) << started.error();
    Json noted;
    const auto deadline = std::chrono::steady_clock::now() + page().limit();
    while (std::chrono::steady_clock::now() < deadline) {
        auto read = page().run("return window.lanesInViewNoted;");
        ASSERT_TRUE(read) << read.error();
        if (read->is_object()) {
            noted = *read;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(noted.is_object()) << "the scrolls did not end";
    EXPECT_TRUE(noted.value("windowed", false)) << noted.dump();
    EXPECT_TRUE(noted.value("scrolls", false)) << noted.dump();
    EXPECT_EQ(noted["unmarked"], Json::array({0, 0, 0, 0})) << noted.dump();
    for (const Json& within : noted["seen"]) EXPECT_GT(within.get<int>(), 0) << noted.dump();
}

}  // namespace
}  // namespace larkspur::tests::e2e
