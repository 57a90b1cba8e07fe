// The page script that keeps the lanes and blocks far from the view out of the page's layout: a
// large trace holds thousands of blocks while the window shows a few dozen.
#pragma once

#include <string_view>

namespace larkspur::screens::trace_view {

// Installs itself once per page. It marks the lane bodies within half a screen of the view, and
// the blocks within half a screen of the view in them, with the attribute `data-in-view`; the style sheet
// skips the contents of every other lane body and block of a track the script marked as managed
// (`data-windowed`). Lane heads stay laid out, and neither a lane body nor a block ever sizes
// anything else (blocks are placed absolutely), so skipping changes no height and no scroll
// extent. The marks follow every scroll from its scroll event, which the page dispatches in the
// frame the scroll is drawn in, before that frame's layout; every change the program makes to
// the trace, before the page draws it; and every change of the scrollers' sizes, in the frame
// that made it.
[[nodiscard]] std::string_view lanes_in_view_script();

}  // namespace larkspur::screens::trace_view
