// The page script that keeps a block just selected in view when its lanes' scroller narrows
// (the document panel opens beside the lanes and takes 420 px of their width).
#pragma once

#include <string_view>

namespace larkspur::screens::trace_view {

// Installs itself once per page: a click on a block notes it with its scroller's width; when
// that scroller then narrows while the block is selected and the block is no longer wholly in
// view right of the sticky lane heads, the scroller moves the least that brings it back.
[[nodiscard]] std::string_view keep_selected_in_view_script();

}  // namespace larkspur::screens::trace_view
