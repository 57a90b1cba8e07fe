// Takes every block the page does not display out of the trace (a floor measured last in a
// window, which the program cannot go on using). Gives back how many blocks are left, and how
// many elements the page then holds.
let left = 0;
for (const block of [...document.querySelectorAll('.trace-track .block')]) {
  if (block.getClientRects().length === 0) block.remove();
  else left++;
}
return {blocks: left, elements: document.getElementsByTagName('*').length};
