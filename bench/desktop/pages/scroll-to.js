// The block arguments[0] scrolled to the middle of the view; done once two frames are drawn. A
// block far from the view has no box until a scroll brings it near: its lane is scrolled to
// first, and across to its place (its style's left from the track's content edge, where every
// lane's body starts; a block not built yet has its attributes kept by the page), then the block
// itself.
const [block, done] = arguments;
const place = () => block.scrollIntoView({block: 'center', inline: 'center'});
const settle = () => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));
if (block.getClientRects().length > 0) {
  place();
  settle();
} else {
  block.closest('.lane').scrollIntoView({block: 'center'});
  const scroller = block.closest('.trace-scroll');
  const track = block.closest('.trace-track');
  const edge = track.getBoundingClientRect().left + parseFloat(getComputedStyle(track).paddingLeft);
  const probe = document.createElement('div');
  probe.setAttribute('style', window.larkspur.attribute(block, 'style') ?? '');
  scroller.scrollLeft += edge - scroller.getBoundingClientRect().left + parseFloat(probe.style.left)
      - scroller.clientWidth / 2;
  requestAnimationFrame(() => setTimeout(() => { place(); settle(); }, 0));
}
