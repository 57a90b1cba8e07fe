"""The lanes' area of the screen, and how two pictures of it are compared."""

# The strips that the overlay scroll bars cover while they fade, left out of the comparison: the
# main column's bar at its right, and the lanes' bar, which is drawn a little above the lanes'
# bottom edge (its thumb 21 to 27 px above it).
SCROLL_BAR_STRIP = 16
LANES_BAR_STRIP = 32
# A pixel differs when one of its colours differs by more than this, and a row when more pixels
# than a few of it differ. The same page drawn twice can differ by a few levels in a pixel or two
# of a row where a block's rounded corner is smoothed; what is missing when a lane or a block is
# not drawn is a run of pixels, of text or of a border or separator line at least 9 levels from
# the panel's colour in either theme.
COLOUR_STEP = 8
SMOOTHED_PIXELS = 3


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
    pixels = 0
    for at in range(0, min(len(one), len(another)), 3):
        if any(abs(one[at + colour] - another[at + colour]) > COLOUR_STEP for colour in range(3)):
            pixels += 1
            if pixels > SMOOTHED_PIXELS:
                return True
    return False
