"""The lanes' area of the screen, and how two pictures of it are compared."""

# The strips that the overlay scroll bars cover while they fade, left out of the comparison: the
# main column's bar at its right, and the lanes' bar, which is drawn a little above the lanes'
# bottom edge (its thumb 21 to 27 px above it).
SCROLL_BAR_STRIP = 16
LANES_BAR_STRIP = 32
# A pixel differs when one of its colours differs by more than this. The same page drawn twice can
# differ by up to 11 levels in single pixels where a block's rounded corners meet its coloured
# left border; what is missing when a lane or a block is not drawn holds texts and borders at least
# 38 levels from what lies under them, in either theme.
COLOUR_STEP = 24


def lanes_region(state, window):
    """The lanes' area on the screen: the lanes' scroller within the main column's view, less the
    scroll bars' strips."""
    main_left, main_top, main_width, _ = state["main"]
    left, top, width, height = state["lanes"]
    x0, y0 = max(left, main_left), max(top, main_top)
    x1 = min(left + width, main_left + main_width - SCROLL_BAR_STRIP)
    y1 = min(top + height - LANES_BAR_STRIP, main_top + state["clientHeight"])
    return (int(window["x"] + x0) + 1, int(window["y"] + y0) + 1, int(x1 - x0) - 2, int(y1 - y0) - 2)


def differing_rows(first, other):
    """The rows of pixels of two pictures of the same region that differ by more than smoothing."""
    return sum(1 for one, another in zip(first, other) if one != another and differs(one, another))


def differs(one, another):
    return any(abs(a - b) > COLOUR_STEP for a, b in zip(one, another))
