// Notes, on the page's clock, the rows select's change event, the moment the track first holds a
// number of lanes other than arguments[0] (a mutation observer's callback, run as soon as the
// program's batch has been applied), and the frames drawn after it.
const [lanesBefore] = arguments;
const m = {reveals: [], origin: performance.timeOrigin};
window.__measure = m;
if (!window.__regroupInstalled) {
  window.__regroupInstalled = true;
  document.addEventListener('change', (event) => {
    const now = window.__measure;
    if (now && now.change === undefined) now.change = event.timeStamp;
  }, true);
}
m.observer = new MutationObserver(() => {
  if (m.change === undefined || m.done !== undefined) return;
  if (document.querySelectorAll('.trace-track .lane').length === lanesBefore) return;
  m.done = performance.now();
  m.lanes = document.querySelectorAll('.trace-track .lane').length;
  m.doneFrames = [];
  const step = () => requestAnimationFrame(() => {
    const began = performance.now();
    setTimeout(() => { m.doneFrames.push([began, performance.now()]); if (m.doneFrames.length < 4) step(); }, 0);
  });
  step();
  m.observer.disconnect();
});
m.observer.observe(document.body, {subtree: true, childList: true});
