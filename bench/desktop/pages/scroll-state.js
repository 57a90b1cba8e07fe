// The main column's and the lanes' scroll positions, extents and boxes, the page's view and the
// number of lanes.
const main = document.querySelector('.main-screen');
const scroller = document.querySelector('.trace-scroll');
const box = (element) => { const b = element.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; };
return {scrollTop: main.scrollTop, scrollHeight: main.scrollHeight, clientHeight: main.clientHeight,
        main: box(main), scrollLeft: scroller.scrollLeft, scrollWidth: scroller.scrollWidth,
        clientWidth: scroller.clientWidth, lanes: box(scroller), inner: [window.innerWidth, window.innerHeight],
        count: document.querySelectorAll('.trace-track .lane').length};
