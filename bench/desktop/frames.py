"""Frames on the page's clock: the scripts of pages/ note when each frame after a moment began
(its animation frame callbacks) and when it had ended (a task queued from those callbacks, which
runs once the frame is drawn)."""


def painted(frames, after, reveals):
    """The end of the first frame begun after `after` in which no lane or block was brought on
    screen (what comes on screen in one frame is drawn in the next). The page's clock counts
    whole milliseconds, so a reveal, which happens inside a frame's rendering before its end is
    noted, can read the same as that frame's end and the next frame's start: it is the earlier
    frame's."""
    revealing = set()
    for reveal in reveals:
        frame = next((index for index, (began, ended) in enumerate(frames) if began <= reveal <= ended), None)
        if frame is not None:
            revealing.add(frame)
    for index, (began, ended) in enumerate(frames):
        if began >= after and index not in revealing:
            return ended
    return frames[-1][1]
