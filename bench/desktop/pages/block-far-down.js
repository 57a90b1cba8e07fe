// A block three quarters down the lanes and three fifths across its lane.
const lanes = document.querySelectorAll('.trace-track .lane');
const lane = lanes[Math.floor(lanes.length * 3 / 4)];
const blocks = lane.querySelectorAll('.block');
return blocks[Math.floor(blocks.length * 3 / 5)];
