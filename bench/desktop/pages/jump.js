// A jump: the main column's scrollTop (arguments[0] 'jump') or the lanes' scrollLeft ('sideways')
// set to arguments[1]; notes when, every change of the trace panel after it (one drawn later than
// the jump's frame means that frame was not whole), and the frames drawn after it until two have
// passed without a change.
const [kind, to, done] = arguments;
const m = {reveals: [], mutations: [], frames: [], origin: performance.timeOrigin};
window.__measure = m;
const observer = new MutationObserver(() => m.mutations.push(performance.now()));
observer.observe(document.querySelector('.trace-panel'),
                 {subtree: true, childList: true, characterData: true, attributes: true});
const step = () => requestAnimationFrame(() => {
  const began = performance.now();
  setTimeout(() => {
    m.frames.push([began, performance.now()]);
    const last = m.mutations.length ? m.mutations[m.mutations.length - 1] : m.start;
    const quiet = m.frames.filter(([frameBegan]) => frameBegan > last).length;
    if ((m.frames.length >= 4 && quiet >= 2) || m.frames.length >= 120) {
      observer.disconnect();
      done(m);
    } else {
      step();
    }
  }, 0);
});
m.start = performance.now();
if (kind === 'jump') document.querySelector('.main-screen').scrollTop = to;
else document.querySelector('.trace-scroll').scrollLeft = to;
step();
