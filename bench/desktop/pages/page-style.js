// Adds a style sheet of arguments[0] to the page.
const style = document.createElement('style');
style.id = 'measure-page-style';
style.textContent = arguments[0];
document.head.appendChild(style);
