// Notes, on the page's clock, a click's time, when the page first shows the busy state and then
// the end state (a mutation observer's callback, run as soon as a batch's script has ended), and
// the frames drawn after each. Arguments: busy selector, busy text, end selector, text the busy
// selector must no longer hold at the end.
const [startCss, startText, doneCss, doneNotText] = arguments;
const m = {reveals: []};
window.__measure = m;
const shows = (css, text) => {
  const element = document.querySelector(css);
  return element !== null && (text === null || element.textContent.includes(text));
};
const check = () => {
  if (m.click === undefined || m.done !== undefined) return;
  if (m.started === undefined && shows(startCss, startText)) {
    m.started = performance.now();
    m.startedFrames = [];
    noteFrames(m.startedFrames);
  }
  if (m.started !== undefined && shows(doneCss, null) && !shows(startCss, doneNotText)) {
    m.done = performance.now();
    m.doneFrames = [];
    noteFrames(m.doneFrames);
    m.observer.disconnect();
  }
};
m.observer = new MutationObserver(check);
m.observer.observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
m.origin = performance.timeOrigin;
