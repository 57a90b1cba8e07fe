// The block arguments[1] of lane arguments[0], or the last there is of each (a small trace).
const lanes = document.querySelectorAll('.trace-track .lane');
const blocks = lanes[Math.min(arguments[0], lanes.length - 1)].querySelectorAll('.block');
return blocks[Math.min(arguments[1], blocks.length - 1)];
