// The trace panel taken out of the page (kept aside for put-back.js) and a holder put in its
// place; gives back the panel's markup.
const panel = document.querySelector('.trace-panel');
const holder = document.createElement('div');
holder.id = 'measure-floor';
panel.replaceWith(holder);
window.__floorPanel = panel;
return panel.outerHTML;
