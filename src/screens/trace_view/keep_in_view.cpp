// The page script of keep_in_view.hpp. It runs in a ResizeObserver's callback, after the layout
// of the frame that narrowed the scroller and before its paint, so the block is never drawn
// hidden.
#include "screens/trace_view/keep_in_view.hpp"

namespace larkspur::screens::trace_view {

std::string_view keep_selected_in_view_script() {
    return R"((() => {
  if (window.larkspurKeepsSelectedInView) return;
  window.larkspurKeepsSelectedInView = true;
  const gap = 10;
  let clicked = null;
  const bringIn = (block, scroller) => {
    const view = scroller.getBoundingClientRect();
    const head = block.closest('.lane')?.querySelector('.lane-head');
    const left = head ? head.getBoundingClientRect().right : view.left + scroller.clientLeft;
    const right = view.left + scroller.clientLeft + scroller.clientWidth;
    const box = block.getBoundingClientRect();
    if (box.right > right) scroller.scrollLeft += Math.min(box.right - right + gap, box.left - left);
    else if (box.left < left) scroller.scrollLeft -= left - box.left;
  };
  const observer = new ResizeObserver(() => {
    if (clicked === null) return;
    const {block, scroller, width} = clicked;
    if (scroller.clientWidth >= width) return;
    observer.unobserve(scroller);
    clicked = null;
    if (block.isConnected && block.classList.contains('selected')) bringIn(block, scroller);
  });
  document.addEventListener('click', (event) => {
    if (clicked !== null) observer.unobserve(clicked.scroller);
    clicked = null;
    const block = event.target instanceof Element ? event.target.closest('.block') : null;
    const scroller = block?.closest('.trace-scroll');
    if (!scroller) return;
    clicked = {block, scroller, width: scroller.clientWidth};
    observer.observe(scroller);
  }, true);
})();)";
}

}  // namespace larkspur::screens::trace_view
