// Put before a measuring page script (base.measuring_script): once per page, listeners that note
// on window.__measure the first click's and change's timeStamp and when content came on screen
// (`contentvisibilityautostatechange`), and `noteFrames(list)`, which notes a few frames: when
// each began (its animation frame callbacks) and when it had ended (a task queued from its
// callbacks, which runs once the frame is drawn).
if (!window.__measureNotes) {
  const first = (name) => (event) => {
    const now = window.__measure;
    if (now && now[name] === undefined) now[name] = event.timeStamp;
  };
  document.addEventListener('click', first('click'), true);
  document.addEventListener('change', first('change'), true);
  document.addEventListener('contentvisibilityautostatechange', (event) => {
    if (!event.skipped && window.__measure) window.__measure.reveals.push(performance.now());
  }, true);
  window.__measureNotes = {
    frames: (list) => {
      const step = () => requestAnimationFrame(() => {
        const began = performance.now();
        setTimeout(() => { list.push([began, performance.now()]); if (list.length < 4) step(); }, 0);
      });
      step();
    },
  };
}
const noteFrames = window.__measureNotes.frames;
