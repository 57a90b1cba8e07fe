// The trace panel taken out of the page as take-panel.js does; gives back its markup holding only
// the lanes and blocks on screen (each run of lanes off screen replaced by one spacer of their
// height, the blocks off screen left out), the scroll positions to restore, and what was kept.
const panel = document.querySelector('.trace-panel');
const main = document.querySelector('.main-screen');
const scroller = document.querySelector('.trace-scroll');
const view = main.getBoundingClientRect();
const top = view.top, bottom = view.top + main.clientHeight;
const lanesBox = scroller.getBoundingClientRect();
const left = Math.max(lanesBox.left, view.left), right = Math.min(lanesBox.left + scroller.clientWidth, view.right);
const copy = panel.cloneNode(true);
const lanes = [...panel.querySelectorAll('.trace-track .lane')];
const copies = [...copy.querySelectorAll('.trace-track .lane')];
const kept = {lanes: 0, blocks: 0, spacers: 0};
let spacer = null, spacerHeight = 0;
lanes.forEach((lane, index) => {
  const box = lane.getBoundingClientRect();
  if (box.bottom <= top || box.top >= bottom) {
    if (spacer) {
      copies[index].remove();
    } else {
      spacer = document.createElement('div');
      spacerHeight = 0;
      kept.spacers++;
      copies[index].replaceWith(spacer);
    }
    spacerHeight += box.height;
    spacer.style.height = spacerHeight + 'px';
    return;
  }
  spacer = null;
  kept.lanes++;
  const copied = copies[index].querySelectorAll('.block');
  lane.querySelectorAll('.block').forEach((block, at) => {
    const b = block.getBoundingClientRect();
    if (b.right <= left || b.left >= right || b.bottom <= top || b.top >= bottom) copied[at].remove();
    else kept.blocks++;
  });
});
const place = {top: main.scrollTop, left: scroller.scrollLeft};
const holder = document.createElement('div');
holder.id = 'measure-floor';
panel.replaceWith(holder);
window.__floorPanel = panel;
return {html: copy.outerHTML, ...place, kept};
