// Notes the click's time, the moment the page holds what the click should bring (a mutation
// observer's callback), and the frames drawn after it: with arguments ('theme', class), the
// body's class; with ('select', block), that block selected and the document panel open.
const m = {reveals: []};
window.__measure = m;
if (!window.__clickInstalled) {
  window.__clickInstalled = true;
  document.addEventListener('click', (event) => {
    const now = window.__measure;
    if (now && now.click === undefined) now.click = event.timeStamp;
  }, true);
  document.addEventListener('contentvisibilityautostatechange', (event) => {
    if (!event.skipped && window.__measure) window.__measure.reveals.push(performance.now());
  }, true);
}
const [kind, target] = arguments;
const done = () => kind === 'theme' ? document.body.className === target
                                    : target.classList.contains('selected') && !!document.querySelector('.doc-panel');
const frames = (list) => {
  const step = () => requestAnimationFrame(() => {
    const began = performance.now();
    setTimeout(() => { list.push([began, performance.now()]); if (list.length < 4) step(); }, 0);
  });
  step();
};
m.observer = new MutationObserver(() => {
  if (m.click === undefined || m.done !== undefined || !done()) return;
  m.done = performance.now();
  m.transitions = document.getAnimations().filter((a) => a instanceof CSSTransition).length;
  m.doneFrames = [];
  frames(m.doneFrames);
  m.observer.disconnect();
});
m.observer.observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
m.origin = performance.timeOrigin;
