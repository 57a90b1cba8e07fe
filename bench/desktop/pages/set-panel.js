// The floor: markup set at once through innerHTML in the holder, then the frames drawn after it;
// the main column and the lanes scrolled back to arguments [0] and [1] when given (a fresh panel
// starts at the top left). The placeholder is replaced by the markup as one string literal
// before the script is sent.
const [top, left] = arguments;
// The page's own script marks the copy's track and the lanes and blocks near the view in it, as
// it marks the program's, and the style sheet leaves every other block, and every other lane's
// body and every other stretch of a long lane, of a marked track out: the floor draws every lane
// and block it holds.
if (!document.getElementById('measure-floor-blocks')) {
  const style = document.createElement('style');
  style.id = 'measure-floor-blocks';
  style.textContent = '#measure-floor .trace-track .block, #measure-floor .trace-track .lane-body ' +
    '{ display: block !important; } #measure-floor .trace-track .lane-stretch { display: contents !important; }';
  document.head.appendChild(style);
}
const m = {reveals: [], origin: performance.timeOrigin, start: performance.now()};
window.__measure = m;
document.getElementById('measure-floor').innerHTML = __MARKUP__;
if (top !== null && top !== undefined) document.querySelector('.main-screen').scrollTop = top;
if (left !== null && left !== undefined) document.querySelector('.trace-scroll').scrollLeft = left;
m.done = performance.now();
m.doneFrames = [];
const step = () => requestAnimationFrame(() => {
  const began = performance.now();
  setTimeout(() => { m.doneFrames.push([began, performance.now()]); if (m.doneFrames.length < 4) step(); }, 0);
});
step();
