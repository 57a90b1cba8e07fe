// Adds (arguments[0] true) or removes a style sheet of arguments[1]; tells whether the page
// knows content-visibility.
let style = document.getElementById('measure-lanes');
if (arguments[0] && !style) {
  style = document.createElement('style');
  style.id = 'measure-lanes';
  style.textContent = arguments[1];
  document.head.appendChild(style);
}
if (!arguments[0] && style) style.remove();
return CSS.supports('content-visibility', 'auto');
