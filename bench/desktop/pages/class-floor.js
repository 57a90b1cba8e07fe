// The floor of a theme switch: the body's class set by a script, optionally with every
// transition of the page off.
const [theme, transitionsOff] = arguments;
let style = document.getElementById('measure-no-transitions');
if (transitionsOff && !style) {
  style = document.createElement('style');
  style.id = 'measure-no-transitions';
  style.textContent = '* { transition: none !important; }';
  document.head.appendChild(style);
}
const m = {reveals: [], origin: performance.timeOrigin, start: performance.now()};
window.__measure = m;
document.body.className = theme;
m.done = performance.now();
m.transitions = document.getAnimations().filter((a) => a instanceof CSSTransition).length;
m.doneFrames = [];
const step = () => requestAnimationFrame(() => {
  const began = performance.now();
  setTimeout(() => { m.doneFrames.push([began, performance.now()]); if (m.doneFrames.length < 4) step(); }, 0);
});
step();
