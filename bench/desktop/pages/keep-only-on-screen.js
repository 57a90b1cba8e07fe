// Leaves in the trace only what is on screen: the body of every lane off screen and every block
// off screen are taken out of the page (a floor measured last in a window, which the program
// cannot go on using). Gives back how many lanes and blocks are left.
const main = document.querySelector('.main-screen');
const scroller = document.querySelector('.trace-scroll');
const view = main.getBoundingClientRect();
const lanesBox = scroller.getBoundingClientRect();
const screen = {top: view.top, bottom: view.top + main.clientHeight,
                left: Math.max(lanesBox.left, view.left), right: Math.min(lanesBox.left + scroller.clientWidth, view.right)};
const off = (box) => box.bottom <= screen.top || box.top >= screen.bottom || box.right <= screen.left || box.left >= screen.right;
const kept = {lanes: 0, blocks: 0};
for (const lane of [...document.querySelectorAll('.trace-track .lane')]) {
  if (off(lane.getBoundingClientRect())) {
    lane.querySelector('.lane-body')?.remove();
    continue;
  }
  kept.lanes++;
  for (const block of [...lane.querySelectorAll('.block')]) {
    const box = block.getBoundingClientRect();
    if (box.width === 0 || off(box)) block.remove();
    else kept.blocks++;
  }
}
return kept;
