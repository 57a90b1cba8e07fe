// Where the trace sits: the scroll positions and extents, and the selected block's place in the
// window; with arguments[0] true, both scrolled back to the start instead.
const panel = document.querySelector('.trace-panel');
let scroller = panel.parentElement;
while (scroller && !(scroller.scrollHeight > scroller.clientHeight &&
                     /(auto|scroll)/.test(getComputedStyle(scroller).overflowY))) scroller = scroller.parentElement;
scroller = scroller || document.scrollingElement;
const track = document.querySelector('.trace-scroll');
if (arguments[0]) { scroller.scrollTop = 0; track.scrollLeft = 0; return null; }
const selected = document.querySelector('.block.selected');
const box = selected ? selected.getBoundingClientRect() : null;
return {scrollTop: scroller.scrollTop, scrollHeight: scroller.scrollHeight, scrollLeft: track.scrollLeft,
        scrollWidth: track.scrollWidth, selected: selected ? selected.textContent.slice(0, 40) : null,
        box: box ? [box.x, box.y, box.width, box.height] : null,
        lanes: document.querySelectorAll('.trace-track .lane').length,
        blocks: document.querySelectorAll('.trace-track .block').length};
