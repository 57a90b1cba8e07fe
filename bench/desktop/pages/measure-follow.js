// Notes, on the page's clock, a click's time, when the page first shows the busy state and then
// the end state (a mutation observer's callback, run as soon as a batch's script has ended), and
// the frames drawn after each. Arguments: busy selector, busy text, end selector, text the busy
// selector must no longer hold at the end.
const [startCss, startText, doneCss, doneNotText] = arguments;
const m = {reveals: []};
window.__measure = m;
if (!window.__measureInstalled) {
  window.__measureInstalled = true;
  document.addEventListener('click', (event) => {
    const now = window.__measure;
    if (now && now.click === undefined) now.click = event.timeStamp;
  }, true);
  document.addEventListener('contentvisibilityautostatechange', (event) => {
    if (!event.skipped && window.__measure) window.__measure.reveals.push(performance.now());
  }, true);
}
// A few frames after a moment: when each began (its animation frame callbacks) and when it
// had ended (a task queued from its callbacks, which runs once the frame is drawn).
const frames = (list) => {
  const step = () => requestAnimationFrame(() => {
    const began = performance.now();
    setTimeout(() => { list.push([began, performance.now()]); if (list.length < 4) step(); }, 0);
  });
  step();
};
const shows = (css, text) => {
  const element = document.querySelector(css);
  return element !== null && (text === null || element.textContent.includes(text));
};
const check = () => {
  if (m.click === undefined || m.done !== undefined) return;
  if (m.started === undefined && shows(startCss, startText)) {
    m.started = performance.now();
    m.startedFrames = [];
    frames(m.startedFrames);
  }
  if (m.started !== undefined && shows(doneCss, null) && !shows(startCss, doneNotText)) {
    m.done = performance.now();
    m.doneFrames = [];
    frames(m.doneFrames);
    m.observer.disconnect();
  }
};
m.observer = new MutationObserver(check);
m.observer.observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
m.origin = performance.timeOrigin;
