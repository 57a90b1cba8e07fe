// Waits until the frames after the end are drawn, then hands back what the page noted.
const done = arguments[arguments.length - 1];
const wait = () => {
  const m = window.__measure;
  if (m && m.doneFrames && m.doneFrames.length >= 4) {
    const {observer, ...noted} = m;
    done(noted);
  } else {
    setTimeout(wait, 20);
  }
};
wait();
