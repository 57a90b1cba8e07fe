// The trace panel's markup whole: the page builds a block's inside only once the block comes
// near the view, so every block of the panel is built first (the next follow draws a new panel).
const panel = document.querySelector('.trace-panel');
for (const block of panel.getElementsByClassName('block')) window.larkspur.build(block);
return panel.outerHTML;
