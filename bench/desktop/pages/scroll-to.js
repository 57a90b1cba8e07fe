// The block arguments[0] scrolled to the middle of the view; done once two frames are drawn. A
// block far from the view has no box until a scroll brings it near: its lane is scrolled to
// first, and across to its place (its style's left in its lane's body), then the block itself.
const [block, done] = arguments;
const place = () => block.scrollIntoView({block: 'center', inline: 'center'});
const settle = () => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));
if (block.getClientRects().length > 0) {
  place();
  settle();
} else {
  block.closest('.lane').scrollIntoView({block: 'center'});
  const scroller = block.closest('.trace-scroll');
  const body = block.parentElement.getBoundingClientRect();
  scroller.scrollLeft += body.left - scroller.getBoundingClientRect().left + parseFloat(block.style.left)
      - scroller.clientWidth / 2;
  requestAnimationFrame(() => setTimeout(() => { place(); settle(); }, 0));
}
