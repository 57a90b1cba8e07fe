"""Scrolling a large trace: after each scroll (a wheel turn, a drag of the scroll bar's thumb, a
jump set through scrollTop, a jump sideways through scrollLeft to a place not shown before) has
ended, the screen is read as soon as the frame of its last scroll event is drawn, and again once
the page has long been idle; a row of pixels of the lanes' area that differs between the two
(more than a block's smoothed corner does, the overlay scroll bars' strips left out) was not yet
drawn in the first. The scroll extents are read after every scroll: they must never
change while lanes come on screen."""

import time

from .base import ACCOUNT_TITLE, IDLE_SCRIPT, log, measuring_script, page_script, wait_for
from .frames import painted
from .display import keep_picture, screen_rows, windows_titled, xdotool
from .pictures import differing_rows, lanes_region

# How long no scroll event must come for a scroll to have ended.
SCROLL_QUIET = 0.3
SETTLE_AFTER_SCROLL = 1.0
SCROLL_KINDS = ("wheel", "drag", "jump", "sideways")


def first_picture_after(driver, since, region, path, timeout=20):
    """The first picture of `region` taken after the frame of the scroll's last scroll event was
    drawn (a wheel's turn is eased over several frames, and a drag's pointer moves reach the page
    a moment after they were sent): a picture is taken whenever the frame of the newest scroll
    event is drawn, until none comes for a while. None when nothing scrolled."""
    deadline = time.monotonic() + timeout
    picture, pictured, quiet_since = None, since, None
    while time.monotonic() < deadline:
        watch = driver.run("return window.__scrollWatch;")
        if watch["seq"] == since and time.monotonic() > deadline - timeout + 3:
            return None
        if watch["seq"] != pictured and watch["drawn"] == watch["seq"]:
            picture, pictured, quiet_since = screen_rows(path, region), watch["seq"], time.monotonic()
            continue
        if watch["seq"] == pictured and quiet_since and time.monotonic() - quiet_since >= SCROLL_QUIET:
            return picture
        time.sleep(0.01)
    raise RuntimeError("the scroll did not end")


def scroll_once(driver, kind, index, runs, state, window, park):
    """One scroll of `kind`, the `index`th of its kind."""
    height_room = state["scrollHeight"] - state["clientHeight"]
    width_room = state["scrollWidth"] - state["clientWidth"]
    # Places spread over the whole trace, one far from the next.
    fraction = (index * 0.618 + 0.3) % 1.0
    if kind == "wheel":
        xdotool("mousemove", str(park[0]), str(park[1]))
        down = state["scrollTop"] < height_room / 2
        xdotool("click", "--repeat", "11", "--delay", "40", "5" if down else "4")
    elif kind == "drag":
        main_left, main_top, main_width, _ = state["main"]
        thumb = state["clientHeight"] * state["clientHeight"] / state["scrollHeight"]
        x = window["x"] + main_left + main_width - 4
        y = window["y"] + main_top + state["scrollTop"] / state["scrollHeight"] * state["clientHeight"] + thumb / 2
        target = fraction * height_room
        to = y + (target - state["scrollTop"]) * state["clientHeight"] / state["scrollHeight"]
        xdotool("mousemove", str(int(x)), str(int(y)))
        time.sleep(0.15)  # the overlay scroll bar shows itself under the pointer
        xdotool("mousedown", "1")
        xdotool("mousemove", str(int(x)), str(int((y + to) / 2)))
        xdotool("mousemove", str(int(x)), str(int(to)))
        xdotool("mouseup", "1")
    elif kind == "jump":
        driver.run("document.querySelector('.main-screen').scrollTop = arguments[0];", int(fraction * height_room))
    else:
        driver.run("document.querySelector('.trace-scroll').scrollLeft = arguments[0];",
                   int((index + 1) / (runs + 1) * width_room))


def scroll_checks(driver, work, name, runs, grouping):
    """`runs` scrolls of each kind on the trace shown; per kind the captures with rows not yet
    drawn, and every scroll extent seen."""
    window = max(windows_titled(ACCOUNT_TITLE), key=lambda found: found["width"] * found["height"])
    state_script = page_script("scroll-state")
    start = driver.run(state_script)
    if start["inner"] != [window["width"], window["height"]]:
        raise RuntimeError(f"the page's view {start['inner']} is not the window's {window}")
    extents = {(start["scrollHeight"], start["scrollWidth"])}
    park = (int(window["x"] + start["lanes"][0] + 95), int(window["y"] + start["main"][1] + start["clientHeight"] / 2))
    result = {"lanes": start["count"], "kinds": {}}
    for kind in SCROLL_KINDS:
        driver.run("document.querySelector('.trace-scroll').scrollLeft = 0;")
        undrawn, moved_not, kept = [], 0, False
        for index in range(runs):
            xdotool("mousemove", str(park[0]), str(park[1]))
            driver.run_async(IDLE_SCRIPT)
            time.sleep(0.2)
            before = driver.run(state_script)
            region = lanes_region(before, window)
            since = driver.run(page_script("scroll-watch"))["seq"]
            scroll_once(driver, kind, index, runs, before, window, park)
            first = first_picture_after(driver, since, region, work / "scroll-first.rgb")
            after = driver.run(state_script)
            extents.add((after["scrollHeight"], after["scrollWidth"]))
            if first is None:
                moved_not += 1
                continue
            time.sleep(SETTLE_AFTER_SCROLL)
            driver.run_async(IDLE_SCRIPT)
            settled = screen_rows(work / "scroll-settled.rgb", region)
            after = driver.run(state_script)
            extents.add((after["scrollHeight"], after["scrollWidth"]))
            rows = differing_rows(first, settled)
            undrawn.append(rows)
            if rows and not kept:
                kept = True
                keep_picture(first, region, work / f"{name}-{grouping}-{kind}-first.png")
                keep_picture(settled, region, work / f"{name}-{grouping}-{kind}-settled.png")
        result["kinds"][kind] = {"undrawn_rows": undrawn, "rows": region[3], "not_moved": moved_not}
        log(f"{name} {grouping} {kind}: {sum(1 for rows in undrawn if rows)} of {len(undrawn)} first pictures not "
            f"fully drawn (rows {undrawn}), {moved_not} scrolls moved nothing")
    result["extents"] = sorted(extents)
    driver.run("document.querySelector('.main-screen').scrollTop = 0; document.querySelector('.trace-scroll').scrollLeft = 0;")
    return result


def regroup(driver):
    """The trace regrouped by a rows field whose lanes gather documents of several containers
    (their heads list the containers, so they are taller than a lane of one container), else by
    the last one offered; gives back the field's name and the scroll extents read at once."""
    count_script = "return document.querySelectorAll('.trace-track .lane').length;"
    names = driver.run("return [...document.querySelectorAll('.rows-pick option')].map((o) => o.textContent);")
    if len(names) < 2:
        raise RuntimeError("no rows field to regroup the trace by")
    for index in range(1, len(names)):
        lanes = driver.run(count_script)
        driver.click(driver.run("return document.querySelectorAll('.rows-pick option')[arguments[0]];", index))
        wait_for(lambda: driver.run(count_script) != lanes, 60, "the regrouped trace")
        state = driver.run(page_script("scroll-state"))
        gathered = driver.run("return [...document.querySelectorAll('.trace-track .lane-field')]"
                              ".some((field) => field.textContent.includes(','));")
        if gathered:
            break
    return names[index], (state["scrollHeight"], state["scrollWidth"])


def timed_regroup(driver, field):
    """The trace regrouped by the rows field named `field` ("containers": by container), in ms
    from the select's change event to the end of the first frame begun after the lanes changed,
    and from the change to the lanes changed; with the number of lanes then."""
    count = driver.run("return document.querySelectorAll('.trace-track .lane').length;")
    driver.run(measuring_script("regroup-watch"), count)
    option = driver.run("return [...document.querySelectorAll('.rows-pick option')]"
                        ".find((o) => o.textContent === arguments[0]);", field)
    if option is None:
        raise RuntimeError(f"no rows field {field}")
    driver.click(option)
    noted = driver.run_async(page_script("collect"))
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    return {"change_to_drawn": drawn - noted["change"], "change_to_applied": noted["done"] - noted["change"],
            "lanes": noted["lanes"], "field": field}
