// Counts the scroll events of the page, and notes the last whose frame has been drawn (a task
// queued from the frame's animation frame callbacks runs once the frame is drawn).
if (!window.__scrollWatch) {
  const watch = window.__scrollWatch = {seq: 0, drawn: 0};
  document.addEventListener('scroll', () => {
    const seq = ++watch.seq;
    requestAnimationFrame(() => setTimeout(() => { watch.drawn = Math.max(watch.drawn, seq); }, 0));
  }, true);
}
return window.__scrollWatch;
