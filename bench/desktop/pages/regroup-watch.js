// Notes, on the page's clock, the rows select's change event, the moment the track first holds a
// number of lanes other than arguments[0] (a mutation observer's callback, run as soon as the
// program's batch has been applied), and the frames drawn after it.
const [lanesBefore] = arguments;
const m = {reveals: [], origin: performance.timeOrigin};
window.__measure = m;
m.observer = new MutationObserver(() => {
  if (m.change === undefined || m.done !== undefined) return;
  if (document.querySelectorAll('.trace-track .lane').length === lanesBefore) return;
  m.done = performance.now();
  m.lanes = document.querySelectorAll('.trace-track .lane').length;
  m.doneFrames = [];
  noteFrames(m.doneFrames);
  m.observer.disconnect();
});
m.observer.observe(document.body, {subtree: true, childList: true});
