// Notes the click's time, the moment the page holds what the click should bring (a mutation
// observer's callback), and the frames drawn after it: with arguments ('theme', class), the
// body's class; with ('select', block), that block selected and the document panel open.
const m = {reveals: []};
window.__measure = m;
const [kind, target] = arguments;
const done = () => kind === 'theme' ? document.body.className === target
                                    : target.classList.contains('selected') && !!document.querySelector('.doc-panel');
m.observer = new MutationObserver(() => {
  if (m.click === undefined || m.done !== undefined || !done()) return;
  m.done = performance.now();
  m.transitions = document.getAnimations().filter((a) => a instanceof CSSTransition).length;
  m.doneFrames = [];
  noteFrames(m.doneFrames);
  m.observer.disconnect();
});
m.observer.observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
m.origin = performance.timeOrigin;
