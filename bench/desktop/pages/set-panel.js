// The floor: markup set at once through innerHTML in the holder, then the frames drawn after it.
// The placeholder is replaced by the markup as one string literal before the script is sent.
const m = {reveals: [], origin: performance.timeOrigin, start: performance.now()};
window.__measure = m;
document.getElementById('measure-floor').innerHTML = __MARKUP__;
m.done = performance.now();
m.doneFrames = [];
const step = () => requestAnimationFrame(() => {
  const began = performance.now();
  setTimeout(() => { m.doneFrames.push([began, performance.now()]); if (m.doneFrames.length < 4) step(); }, 0);
});
step();
