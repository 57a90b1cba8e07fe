// Adds (arguments[0] true) or removes a style sheet of arguments[1]; tells whether the page
// knows content-visibility. With the sheet the page also builds every block's inside at once, as
// the trace view's page script has it build only the blocks near the view otherwise.
let style = document.getElementById('measure-lanes');
if (arguments[0] && !style) {
  style = document.createElement('style');
  style.id = 'measure-lanes';
  style.textContent = arguments[1];
  document.head.appendChild(style);
  window.larkspur.deferShapes(null);
}
if (!arguments[0] && style) {
  style.remove();
  window.larkspur.deferShapes((model) => model.classList.contains('block'));
}
return CSS.supports('content-visibility', 'auto');
