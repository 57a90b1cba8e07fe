// The block arguments[1] of lane arguments[0].
const lanes = document.querySelectorAll('.trace-track .lane');
return lanes[arguments[0]].querySelectorAll('.block')[arguments[1]];
