// The bare window's page given a button whose click writes a text.
document.body.innerHTML = '<button id="press" style="font: 14px sans-serif; margin: 40px">Press</button>' +
  '<div id="pressed" style="font: 14px sans-serif; margin: 0 40px"></div>';
let count = 0;
document.getElementById('press').addEventListener('click', () => {
  document.getElementById('pressed').textContent = 'pressed ' + ++count;
});
