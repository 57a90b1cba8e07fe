// The page script that keeps the blocks far from the view out of the page's style and layout: a
// large trace holds thousands of blocks while the window shows a few dozen.
#pragma once

#include <string_view>

namespace larkspur::screens::trace_view {

// Installs itself once per page. It marks the lanes and the blocks within a tenth of a screen of
// the view, the selected block and its lane, and the stretch of a long lane's blocks
// (lane_row.hpp) that holds each marked block, with the attribute `data-in-view`; the style
// sheet leaves every other block, every other stretch (its blocks unstyled) and the body of
// every other lane, of a track the script manages (`data-windowed`), out of the page's style
// and layout. Lanes and their bodies stay laid out, and no size depends on a block or a stretch
// (blocks are placed absolutely within their lane's body; a stretch makes no box), so leaving
// them out changes no height and no scroll extent. The marks follow every scroll from
// its scroll event, which the page dispatches in the frame the scroll is drawn in, before that
// frame's layout; every change the program makes to the trace, before the page draws it; and
// every change of the scrollers' sizes, in the frame that made it. A block's inside is built by
// the page only once the block comes within half a screen of the view (the page interpreter's
// deferred shapes), so the page makes a node or two for each block far from the view rather than
// a dozen, and a scroll mostly only displays blocks already built; the script is to reach the
// page before the first trace does.
[[nodiscard]] std::string_view lanes_in_view_script();

}  // namespace larkspur::screens::trace_view
