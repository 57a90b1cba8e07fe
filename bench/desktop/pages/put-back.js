// The trace panel put back in place of the holder.
document.getElementById('measure-floor').replaceWith(window.__floorPanel);
delete window.__floorPanel;
