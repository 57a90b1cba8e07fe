"""The floors of drawing a large trace, set through innerHTML in the program's own window: the
whole trace panel's markup, and the markup of only the lanes and blocks on screen (the picture
the same); and the jump, whose frame brings new lanes or blocks on screen, beside the on-screen
floor at the place it jumped to."""

import json
import re
import time
from pathlib import Path

from .base import ACCOUNT_TITLE, IDLE_SCRIPT, log, page_script
from .display import keep_picture, screen_rows, windows_titled, xdotool
from .frames import painted
from .pictures import differing_rows, lanes_region

JUMP_KINDS = ("jump", "sideways")
STATE = "scroll-state"
# The marks the trace view's page script puts on the track it manages and on the blocks near the
# view; the style sheet leaves every unmarked block of a marked track out.
MARKS = re.compile(r' data-(?:windowed|in-view)(?:="[^"]*")?')


def without_marks(html):
    """The panel's markup without the page script's marks: a copy of the panel is a panel as the
    program sends it, every block in it displayed (set-panel.js holds them so)."""
    return MARKS.sub("", html)


def set_markup(driver, html, place=None):
    """The markup set through innerHTML in the holder that take-panel put in the panel's place:
    from the script's sending to the panel drawn, and from the script's end to the panel drawn,
    in ms. Then the panel is put back."""
    driver.run_async("const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 50));")
    script = page_script("set-panel").replace("__MARKUP__", json.dumps(without_marks(html)))
    sent = time.time()
    driver.run(script, *((place["top"], place["left"]) if place else ()))
    noted = driver.run_async(page_script("collect"))
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    return {"send_to_trace": drawn + noted["origin"] - sent * 1000, "applied_to_trace": drawn - noted["done"],
            "send_to_applied": noted["done"] + noted["origin"] - sent * 1000, "noted": noted}


# Read once the floor is drawn: how many of its blocks the page left out after all (no box: left
# out themselves, or in a lane body left out).
HIDDEN_BLOCKS = ("return [...document.querySelectorAll('#measure-floor .block')]"
                 ".filter((block) => block.getClientRects().length === 0).length;")


def floor_once(driver, html):
    """The trace panel's markup as the program left it, set at once through innerHTML in the
    same window, in place of the panel (which is put back afterwards)."""
    driver.run(page_script("take-panel"))
    floor = set_markup(driver, html)
    floor["hidden_blocks"] = driver.run(HIDDEN_BLOCKS)
    driver.run(page_script("put-back"))
    return floor


def on_screen_floor_once(driver, region=None, keep=None):
    """The same with only the lanes and blocks on screen, at the place the trace is scrolled to;
    with the `region` of the lanes on the screen, also the rows of the floor's picture that
    differ from the program's (both pictures kept as `keep`-program.png and -floor.png when
    some do)."""
    shown = screen_rows(keep.parent / "floor-picture.rgb", region) if region else None
    taken = driver.run(page_script("take-panel-on-screen"))
    floor = set_markup(driver, taken["html"], taken)
    floor.update({"html_bytes": len(taken["html"].encode()), "kept": taken["kept"],
                  "hidden_blocks": driver.run(HIDDEN_BLOCKS)})
    if region:
        driver.run_async(IDLE_SCRIPT)
        drawn = screen_rows(keep.parent / "floor-picture.rgb", region)
        floor["picture_rows_differing"] = differing_rows(drawn, shown)
        if floor["picture_rows_differing"] and not Path(f"{keep}-program.png").exists():
            keep_picture(shown, region, f"{keep}-program.png")
            keep_picture(drawn, region, f"{keep}-floor.png")
    driver.run(page_script("put-back"))
    driver.run(f"document.querySelector('.main-screen').scrollTop = {taken['top']};"
               f"document.querySelector('.trace-scroll').scrollLeft = {taken['left']};")
    return floor


def jump_once(driver, kind, to):
    """One jump, in ms from the scroll position set: to the end of its frame, and to the end of
    the first frame begun after the trace panel last changed (the same when nothing changed)."""
    noted = driver.run_async(page_script("jump"), kind, to)
    start, frames = noted["start"], noted["frames"]
    last = max(noted["mutations"], default=start)
    return {"frame": frames[0][1] - start, "whole": painted(frames, last, noted["reveals"]) - start,
            "changes": len(noted["mutations"]), "frames": len(frames)}


def jumps_and_floors(driver, work, name, runs):
    """`runs` jumps of each kind from the top left, each to a place far from the one before and
    followed by the on-screen floor at the place it reached (its picture compared to the
    program's)."""
    window = max(windows_titled(ACCOUNT_TITLE), key=lambda found: found["width"] * found["height"])
    results = {kind: [] for kind in JUMP_KINDS}
    # The pointer off the lanes, so that no block is drawn hovered in one picture and not the other.
    xdotool("mousemove", str(window["x"] + 2), str(window["y"] + 2))
    for index in range(runs):
        for kind in JUMP_KINDS:
            driver.run("document.querySelector('.main-screen').scrollTop = 0;"
                       "document.querySelector('.trace-scroll').scrollLeft = 0;")
            driver.run_async(IDLE_SCRIPT)
            time.sleep(0.3)
            state = driver.run(page_script(STATE))
            if kind == "jump":
                to = int((index * 0.618 + 0.3) % 1.0 * (state["scrollHeight"] - state["clientHeight"]))
            else:
                to = int((index + 1) / (runs + 1) * (state["scrollWidth"] - state["clientWidth"]))
            jump = jump_once(driver, kind, to)
            driver.run_async(IDLE_SCRIPT)
            time.sleep(0.3)
            region = lanes_region(driver.run(page_script(STATE)), window)
            floor = on_screen_floor_once(driver, region, work / f"{name}-{kind}-on-screen")
            results[kind].append({"jump": jump, "floor": floor, "to": to})
            log(f"{name} {kind} to {to}: frame {jump['frame']:.0f} ms, whole {jump['whole']:.0f} ms "
                f"({jump['changes']} changes); on-screen floor {floor['send_to_trace']:.0f} ms "
                f"({floor['kept']['lanes']} lanes, {floor['kept']['blocks']} blocks; "
                f"{floor['picture_rows_differing']} rows of its picture differ)")
    driver.run("document.querySelector('.main-screen').scrollTop = 0;"
               "document.querySelector('.trace-scroll').scrollLeft = 0;")
    return results
