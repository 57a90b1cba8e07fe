// The page script of lanes_in_view.hpp. Its marks are attributes of their own, which the
// program never writes, so they stay when the program changes a block's class or style.
#include "screens/trace_view/lanes_in_view.hpp"

namespace larkspur::screens::trace_view {

// Installs itself only once per page, guarded by a window flag. Each `update` finds the first lane
// reaching the build band and then each lane's first block reaching it, by halving over items kept
// in place order, with block places read from their style texts. It builds blocks within half a
// screen and marks those within a tenth; the selected block is always built and marked. Only
// changed marks are written, found by diffing the old and new sets. Example: an 800px-high column
// marks 80px and builds 400px beyond it. Scrolls (caught in capture), resizes, child and style
// mutations, and scroller size changes all rerun it.
std::string_view lanes_in_view_script() {
    return R"((() => {
  if (window.larkspurKeepsLanesInView) return;
  window.larkspurKeepsLanesInView = true;
  const MARK = 'data-in-view';
  // How far beyond the view, as shares of its size, lanes and blocks are marked, and so styled
  // and laid out, and how far blocks are built. A scroll is seen before its frame is drawn, so
  // the first only spares marking anew at every small step; whatever is marked is restyled
  // whenever the whole page is (a theme switch). Building is the dearer part of bringing a block
  // in, and costs nothing later, so it runs further ahead.
  const MARKED = 0.1;
  const BUILT = 0.5;
  const tracks = document.getElementsByClassName('trace-track');
  let track = null;
  let marked = new Set();
  const sizes = new ResizeObserver(() => update());
  // A block's inside (label, time, facts) and its attributes but the class are given to it only
  // once it comes near the view: most of a large trace's nodes are never shown. A block not
  // built yet holds its place and width in the attributes the page keeps for it.
  window.larkspur.deferShapes((model) => model.classList.contains('block'), () => update());
  const LEFT = /(?:^|;)\s*left:\s*([^;]*)px/;
  const WIDTH = /(?:^|;)\s*width:\s*([^;]*)px/;
  const extent = (block, pattern) => {
    const found = pattern.exec(window.larkspur.attribute(block, 'style') ?? '');
    return found === null ? NaN : parseFloat(found[1]);
  };
  // The first item of `items` (in place order) for which `after` holds, by halving.
  const firstAfter = (items, after) => {
    let low = 0;
    let high = items.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (after(items[middle])) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const update = () => {
    const found = tracks.length > 0 ? tracks[0] : null;
    if (found !== track) {
      sizes.disconnect();
      marked = new Set();
      track = found;
      if (track === null) return;
      // Before the page lays the track out: a new track's blocks are left out from the start. A
      // track put back into the page may still carry marks.
      track.setAttribute('data-windowed', '');
      for (const element of track.querySelectorAll(`[${MARK}]`)) marked.add(element);
      const scroller = track.closest('.trace-scroll');
      const column = track.closest('.main-screen');
      if (scroller) sizes.observe(scroller);
      if (column) sizes.observe(column);
    }
    if (track === null) return;
    const scroller = track.closest('.trace-scroll') ?? track;
    const column = track.closest('.main-screen');
    const across = scroller.getBoundingClientRect();
    const down = column ? column.getBoundingClientRect() : {top: 0, bottom: window.innerHeight};
    const height = down.bottom - down.top;
    const width = across.right - across.left;
    const trackBox = track.getBoundingClientRect();
    // Every lane body starts at the track's content edge (the heads sit in its left padding); a
    // lane's own body may have no box yet.
    const bodyLeft = trackBox.left + track.clientLeft + parseFloat(getComputedStyle(track).paddingLeft);
    const within = (ahead) => ({
      top: down.top - ahead * height - trackBox.top,
      bottom: down.bottom + ahead * height - trackBox.top,
      left: across.left - ahead * width - bodyLeft,
      right: across.right + ahead * width - bodyLeft,
    });
    const built = within(BUILT);
    const shown = within(MARKED);
    const lanes = track.getElementsByClassName('lane');
    const next = new Set();
    // A block, and the stretch of its lane's blocks that holds it (a long lane's body holds its
    // blocks in stretches, each left out whole while none of its blocks is marked).
    const mark = (block, body) => {
      next.add(block);
      if (block.parentElement !== body) next.add(block.parentElement);
    };
    const place = (block) => extent(block, LEFT);
    for (let i = firstAfter(lanes, (lane) => lane.offsetTop + lane.offsetHeight >= built.top); i < lanes.length; ++i) {
      const lane = lanes[i];
      const top = lane.offsetTop;
      if (top > built.bottom) break;
      const laneShown = top + lane.offsetHeight >= shown.top && top <= shown.bottom;
      if (laneShown) next.add(lane);
      const body = lane.lastElementChild;
      if (body === null) continue;
      const blocks = body.getElementsByClassName('block');
      if (blocks.length === 0) continue;
      for (let j = firstAfter(blocks, (block) => place(block) + extent(block, WIDTH) >= built.left);
           j < blocks.length; ++j) {
        const block = blocks[j];
        const left = place(block);
        if (left > built.right) break;
        window.larkspur.build(block);
        if (laneShown && left <= shown.right && left + extent(block, WIDTH) >= shown.left) mark(block, body);
      }
    }
    // The selected block, wherever it is: the page keeps it in view when the document panel
    // narrows the lanes, and measures it for that.
    for (const block of track.getElementsByClassName('selected')) {
      window.larkspur.build(block);
      const lane = block.closest('.lane');
      mark(block, lane?.lastElementChild);
      if (lane !== null) next.add(lane);
    }
    for (const element of marked) if (!next.has(element)) element.removeAttribute(MARK);
    for (const element of next) if (!marked.has(element)) element.setAttribute(MARK, '');
    marked = next;
  };
  document.addEventListener('scroll', update, {capture: true, passive: true});
  window.addEventListener('resize', update);
  new MutationObserver(update).observe(document.body, {
    subtree: true, childList: true, attributes: true, attributeFilter: ['style'],
  });
  update();
})();)";
}

}  // namespace larkspur::screens::trace_view
