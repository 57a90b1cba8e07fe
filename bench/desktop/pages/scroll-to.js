// The block arguments[0] scrolled to the middle of the view; done once two frames are drawn.
const [block, done] = arguments;
block.scrollIntoView({block: 'center', inline: 'center'});
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));
