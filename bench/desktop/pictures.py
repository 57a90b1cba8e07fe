"""The lanes' area of the screen, and how two pictures of it are compared."""

# The strips that the overlay scroll bars cover while they fade, left out of the comparison.
SCROLL_BAR_STRIP = 16


def lanes_region(state, window):
    """The lanes' area on the screen: the lanes' scroller within the main column's view, less the
    scroll bars' strips."""
    main_left, main_top, main_width, _ = state["main"]
    left, top, width, height = state["lanes"]
    x0, y0 = max(left, main_left), max(top, main_top)
    x1 = min(left + width, main_left + main_width - SCROLL_BAR_STRIP)
    y1 = min(top + height - SCROLL_BAR_STRIP, main_top + state["clientHeight"])
    return (int(window["x"] + x0) + 1, int(window["y"] + y0) + 1, int(x1 - x0) - 2, int(y1 - y0) - 2)


def differing_rows(first, other):
    """The rows of pixels that differ between two pictures of the same region."""
    return sum(1 for one, another in zip(first, other) if one != another)
