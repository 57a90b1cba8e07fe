"""Clicks on a large trace shown in the program's real window, each against its floor measured
in the same run: a click on a block (the selection moved between two lanes) and a switch of the
theme, against the same body class set by a page script with the sheet's transitions as they
are and with every transition off, and last against that class set, transitions off, on the
page left holding only the blocks it displays (the displayed floor), and then only what is on
screen (the on-screen floor)."""

import statistics
import time
from pathlib import Path

from .account import DemoAccount, driven_environment, large_account, open_account_window
from .base import BATCH_READY_LINE, LARGE_VALUE, log, measuring_script, page_script, wait_for
from .display import screenshot
from .frames import painted
from .webdriver import start_driver

REMOVE_NO_TRANSITIONS = "document.getElementById('measure-no-transitions')?.remove();"
SETTLE = "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));"


def batch_ready_after(log_text, since_ms):
    for line in log_text.splitlines():
        found = BATCH_READY_LINE.search(line)
        if found and float(found.group(1)) >= since_ms:
            return float(found.group(1))
    return None


def click_block(driver, process, block):
    driver.run(measuring_script("click"), "select", block)
    driver.run("arguments[0].click();", block)
    noted = driver.run_async(page_script("collect"))
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    ready = None
    deadline = time.monotonic() + 5
    while ready is None and time.monotonic() < deadline:
        ready = batch_ready_after(process.output(), noted["origin"] + noted["click"])
        if ready is None:
            time.sleep(0.05)
    return {"click_to_ready": None if ready is None else ready - noted["origin"] - noted["click"],
            "click_to_drawn": drawn - noted["click"]}


def switch_theme(driver):
    light = driver.run("return document.body.classList.contains('light');")
    target = "" if light else "light"
    driver.run(measuring_script("click"), "theme", target)
    driver.run("document.querySelector('.btn-theme').click();")
    noted = driver.run_async(page_script("collect"))
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    return {"click_to_drawn": drawn - noted["click"], "transitions": noted["transitions"]}


def class_floor(driver, transitions_off):
    """The other theme's class set by a script and drawn; then the class the program set is put
    back (not measured), so that the program's theme and the page's agree again."""
    shown = driver.run("return document.body.className;")
    driver.run(page_script("class-floor"), "" if shown == "light" else "light", transitions_off)
    noted = driver.run_async(page_script("collect"))
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    driver.run_async(SETTLE)
    driver.run(page_script("class-floor"), shown, transitions_off)
    driver.run_async(page_script("collect"))
    driver.run(REMOVE_NO_TRANSITIONS)
    return {"click_to_drawn": drawn - noted["start"], "transitions": noted["transitions"]}


def one_window(name, build_dir, work, account, arguments, size):
    """One window of the build: the large flow followed, then clicks on blocks, theme switches
    and their floors, taking turns."""
    env = driven_environment(work, account, name)
    process, driver = start_driver(env, work / f"{name}-driver.log")
    results = {"select": [], "theme": [], "floor": [], "floor_no_transitions": [], "displayed_floor": [],
               "on_screen_floor": []}
    try:
        driver.start(build_dir / "larkspur")
        field = open_account_window(driver)
        driver.type(field, LARGE_VALUE)
        time.sleep(2.0)
        driver.click(driver.find(".follow-row button.btn-primary", "Follow →"))
        containers, documents = size
        wait_for(lambda: driver.run("return document.querySelectorAll('.trace-track .block').length;")
                 == containers * documents, 120, "the large trace")
        driver.run_async(SETTLE)
        # Blocks near the start of the second and the third lane: on screen without scrolling.
        places = [(1, 2), (2, 3)]
        for index in range(arguments.clicks):
            lane, at = places[index % 2]
            block = driver.run(page_script("block"), lane, at)
            results["select"].append(click_block(driver, process, block))
            driver.run_async(SETTLE)
        for index in range(arguments.themes):
            order = ["theme", "floor", "floor_no_transitions"]
            order = order[index % 3:] + order[:index % 3]
            for kind in order:
                if kind == "theme":
                    results[kind].append(switch_theme(driver))
                else:
                    results[kind].append(class_floor(driver, kind == "floor_no_transitions"))
                driver.run_async(SETTLE)
        # Last, since the program cannot go on with the trace taken apart: first the blocks the
        # page does not display are taken out, then everything off screen.
        for kind, script in (("displayed_floor", "keep-only-displayed"), ("on_screen_floor", "keep-only-on-screen")):
            kept = driver.run(page_script(script))
            log(f"{name}: {script} leaves " + ", ".join(f"{count} {what}" for what, count in kept.items()))
            driver.run_async(SETTLE)
            for _ in range(arguments.themes):
                results[kind].append(class_floor(driver, True))
                driver.run_async(SETTLE)
        screenshot(work / f"{name}.png")
        log(f"{name}: " + ", ".join(f"{kind} {statistics.median(r['click_to_drawn'] for r in runs):.0f} ms"
                                    for kind, runs in results.items() if runs))
        return results
    finally:
        driver.end()
        process.stop()


def measure_clicks(work, builds, arguments):
    """`arguments.windows` windows of each build, taking turns, on a large account of each size."""
    results = {}
    first_build = Path(next(iter(builds.values())))
    for containers, documents in arguments.size:
        size = f"{containers}x{documents}"
        # Each account's world in a folder of its own.
        (work / size).mkdir()
        data = large_account(work / size / "data", containers, documents)
        account = DemoAccount(work / size, first_build, data=data)
        for name in builds:
            results[f"{name} {size}"] = []
        try:
            for index in range(arguments.windows):
                names = list(builds) if index % 2 == 0 else list(builds)[::-1]
                for name in names:
                    window = one_window(f"{name}-{size}-{index + 1}", Path(builds[name]), work, account,
                                        arguments, (containers, documents))
                    results[f"{name} {size}"].append(window)
        finally:
            account.stop()
    return results


def summary(results):
    lines = []
    for name, windows in results.items():
        merged = {}
        for window in windows:
            for kind, runs in window.items():
                merged.setdefault(kind, []).extend(runs)
        parts = []
        for kind, runs in merged.items():
            drawn = [run["click_to_drawn"] for run in runs]
            text = f"{kind}: drawn median {statistics.median(drawn):.0f} ms (min {min(drawn):.0f}, max {max(drawn):.0f})"
            ready = [run["click_to_ready"] for run in runs if run.get("click_to_ready") is not None]
            if ready:
                text += f", batch ready median {statistics.median(ready):.1f} ms (min {min(ready):.1f})"
            if "transitions" in runs[0]:
                text += f", transitions started {statistics.median(run['transitions'] for run in runs):.0f}"
            parts.append(text)
        lines.append(f"{name}:\n  " + "\n  ".join(parts))
    return "\n".join(lines)
