"""The follow, in the page's own time: the program driven through WebDriver (WebKitWebDriver, as
the end-to-end tests drive it) times itself with the page's clock. A script put in the page
before each click notes the click event's timeStamp, the moment each batch of the program's
changes has been applied (a mutation observer's callback, which runs as soon as the batch's
script has ended), and the frames drawn after it. Nothing reads the screen while the follow
runs. The gateway's answers pass through a relay that notes the time of the last byte of each
answer: the follow's answer, on the wall clock that the page's performance.timeOrigin is on too.
Each large trace is then drawn by its floors, jumped in and scrolled."""

import json
import statistics
import subprocess
import time

from .account import DemoAccount, driven_environment, large_account, open_account_window, slow_answers
from .base import (BATCH_READY_LINE, FOLLOW_VALUE, LARGE_VALUE, STREAM_GIVEN_LINE, log, measuring_script,
                   page_script)
from .display import screenshot
from .floors import floor_once, jumps_and_floors, on_screen_floor_once
from .frames import painted
from .scroll import regroup, scroll_checks, timed_regroup
from .startup import Run
from .webdriver import start_driver

# The page as it was before lanes and blocks off screen were skipped, for a comparison in one run:
# every block of a track the page script marks displayed too.
LANES_IN_FULL = (".lane, .block { content-visibility: visible; contain-intrinsic-size: none; } "
                 ".trace-track[data-windowed] .block, .trace-track[data-windowed] .lane-body "
                 "{ display: block !important; } "
                 ".trace-track[data-windowed] .lane-stretch { display: contents !important; }")


def stream_parts(log_text, since, answer, origin, timings):
    """Where the time between the follow's answer and the applied trace went, in ms, from the
    program's debug log (the batch ready, the stream given to the web view, both on the wall
    clock) and the interpreter's own notes (began, parsed, applied, on the page's clock): the
    largest stream given since `since` and the largest applied."""
    given, ready, last_ready = None, None, None
    for line in log_text.splitlines():
        if (found := BATCH_READY_LINE.search(line)) and float(found.group(1)) >= since:
            last_ready = float(found.group(1))
        elif (found := STREAM_GIVEN_LINE.search(line)) and float(found.group(2)) >= since:
            if given is None or int(found.group(1)) > given[0]:
                given, ready = (int(found.group(1)), float(found.group(2))), last_ready
    applied = max(timings, key=lambda timing: timing["bytes"], default=None)
    if given is None or applied is None or ready is None:
        return None
    return {"stream_bytes": given[0], "answer_to_ready": ready - origin - answer,
            "ready_to_given": given[1] - ready, "given_to_began": applied["began"] - (given[1] - origin),
            "parse": applied["parsed"] - applied["began"], "build": applied["applied"] - applied["parsed"]}


def follow_once(driver, relay, log_text=None):
    """One click on "Follow →": click to the busy state drawn, click to the trace drawn, and the
    follow's answer (the relay's last bytes) to the trace drawn, in ms."""
    driver.run(measuring_script("measure-follow"), ".follow-row button.btn-primary", "Following",
               ".trace-panel .trace-track", "Following")
    button = driver.find(".follow-row button.btn-primary", "Follow →")
    relay.last_answer = 0.0
    sent = time.time()
    driver.click(button)
    noted = driver.run_async(page_script("collect"))
    origin = noted["origin"]
    click = noted["click"]
    busy = painted(noted["startedFrames"], noted["started"], [])
    drawn = painted(noted["doneFrames"], noted["done"], noted["reveals"])
    if relay.last_answer == 0.0:
        raise RuntimeError("the follow sent no request through the relay")
    answer = relay.last_answer * 1000 - origin
    timings = [timing for timing in driver.run("return window.larkspur.timings();") if timing["began"] >= click]
    parts = stream_parts(log_text(), sent * 1000, answer, origin, timings) if log_text else None
    return {"click_to_busy": busy - click, "click_to_trace": drawn - click,
            "answer_to_applied": noted["done"] - answer, "answer_to_trace": drawn - answer,
            "applied_to_trace": drawn - noted["done"], "click_latency": click + origin - sent * 1000,
            "parts": parts, "noted": noted}


def measure_bare_clicks(run, work, account, runs):
    """The floor of a click: a bare window's page whose button writes a text, click to paint."""
    process, driver = start_driver(driven_environment(work, account, "bare-driven"), work / "bare-driver.log")
    try:
        driver.start(run.build_dir / "bench/bare_window")
        driver.run(page_script("bare-page"))
        times = []
        for _ in range(runs):
            driver.run(measuring_script("measure-follow"), "#pressed", "pressed", "#pressed", "no such text")
            driver.click(driver.find("#press"))
            noted = driver.run_async(page_script("collect"))
            times.append(painted(noted["startedFrames"], noted["started"], []) - noted["click"])
            time.sleep(0.2)
        return times
    finally:
        driver.end()
        process.stop()


def lane_pictures(driver, work, name):
    """Pictures of the trace with every lane and block laid out and as shipped, each after a click
    on a block three quarters down and three fifths across, with the scroll positions and
    extents and the selected block's place in the window."""
    places = {}
    for in_full in (True, False):
        key = "all laid out" if in_full else "as shipped"
        driver.run(page_script("lanes-in-full"), in_full, LANES_IN_FULL)
        driver.run(page_script("trace-place"), True)
        driver.run_async("const done = arguments[0]; requestAnimationFrame(() => setTimeout(done, 300));")
        block = driver.run(page_script("block-far-down"))
        # Scrolled to first, as by hand: a lane that comes on screen is drawn in the next frame,
        # and only then can WebDriver find the block at its place.
        driver.run_async(page_script("scroll-to"), block)
        driver.click(block)
        time.sleep(1.0)
        driver.run_async(page_script("scroll-to"), block)  # the document panel narrowed the trace
        places[key] = driver.run(page_script("trace-place"), False)
        screenshot(work / f"{name}-selected-{'in-full' if in_full else 'as-shipped'}.png")
        driver.click(block)  # and unselected again
        time.sleep(0.5)
    log(f"{name} pictures: {json.dumps(places)}")
    return places


def measure_follows(run, work, account, value, runs, floor, compare_lanes, name, answers=None, scroll_runs=0,
                    page_style=""):
    """Follows of `value` in one account window, and, when `floor` is set, its trace panel set
    through innerHTML after each (whole, then only what is on screen), taking turns, and then
    `runs` jumps of each kind, each beside the on-screen floor where it landed. With
    `compare_lanes`, every measure is taken also with every lane and block laid out whatever the
    style sheet says (once, those off screen were skipped). The stand-in az answers from
    `answers` when given. Then `scroll_runs` scrolls of each kind, per container and regrouped.
    `page_style` is added to the page before anything is measured."""
    process, driver = start_driver(driven_environment(work, account, name, answers), work / f"{name}-driver.log")
    results = {"supports_content_visibility": None, "program": {}, "floor": {}}
    try:
        driver.start(run.build_dir / "larkspur")
        field = open_account_window(driver)
        if page_style:
            driver.run(page_script("page-style"), page_style)
        driver.type(field, value)
        time.sleep(2.0)  # the suggestions for the typed value come and settle
        variants = [False, True] if compare_lanes else [False]
        for index in range(runs):
            for in_full in (variants if index % 2 == 0 else variants[::-1]):
                key = "all laid out" if in_full else "as shipped"
                supported = driver.run(page_script("lanes-in-full"), in_full, LANES_IN_FULL)
                results["supports_content_visibility"] = supported
                follow = follow_once(driver, account.relay, process.output)
                results["program"].setdefault(key, []).append(follow)
                if floor:
                    html = driver.run(page_script("panel-markup"))
                    results.setdefault("html_bytes", len(html.encode()))
                    results["blocks"] = driver.run("return document.querySelectorAll('.trace-panel .block').length;")
                    results["floor"].setdefault(key, []).append(floor_once(driver, html))
                    results.setdefault("on_screen_floor", {}).setdefault(key, []).append(on_screen_floor_once(driver))
                parts = follow["parts"]
                log(f"{name} {key}: click to trace {follow['click_to_trace']:.0f} ms, answer to trace "
                    f"{follow['answer_to_trace']:.0f} ms"
                    + (" (" + ", ".join(f"{part} {value:.0f}" for part, value in parts.items()) + ")" if parts else "")
                    + (f", innerHTML floor {results['floor'][key][-1]['send_to_trace']:.0f} ms "
                       f"({results['floor'][key][-1]['hidden_blocks']} blocks left out), on screen only "
                       f"{results['on_screen_floor'][key][-1]['send_to_trace']:.0f} ms "
                       f"({results['on_screen_floor'][key][-1]['kept']['blocks']} blocks, "
                       f"{results['on_screen_floor'][key][-1]['hidden_blocks']} left out)" if floor else ""))
                time.sleep(0.5)
        if compare_lanes:
            results["pictures"] = lane_pictures(driver, work, name)
        driver.run(page_script("lanes-in-full"), False, LANES_IN_FULL)
        screenshot(work / f"{name}.png")
        if floor:
            # The whole floor's markup had every block built: a trace followed anew has only
            # those near the view built, as after any follow.
            follow_once(driver, account.relay)
            time.sleep(0.5)
            results["jumps"] = jumps_and_floors(driver, work, name, runs)
        if scroll_runs:
            time.sleep(1.0)
            results["scrolling"] = {"per container": scroll_checks(driver, work, name, scroll_runs, "per-container")}
            field, regrouped_at_once = regroup(driver)
            time.sleep(1.5)
            regrouped = scroll_checks(driver, work, name, scroll_runs, "regrouped")
            regrouped["extents"] = sorted(set(map(tuple, regrouped["extents"])) | {regrouped_at_once})
            regrouped["field"] = field
            results["scrolling"]["regrouped"] = regrouped
            # Back to containers, then `runs` - 1 more times each way, each timed: beside the
            # floors of the trace by container above.
            results["regroups"] = [timed_regroup(driver, "containers")]
            for _ in range(runs - 1):
                time.sleep(1.0)
                results["regroups"].append(timed_regroup(driver, field))
                time.sleep(1.0)
                results["regroups"].append(timed_regroup(driver, "containers"))
            log(f"{name} regroups: " + ", ".join(f"{r['field']} {r['change_to_drawn']:.0f} ms ({r['lanes']} lanes)"
                                                 for r in results["regroups"]))
        return results
    except (RuntimeError, OSError):
        screenshot(work / f"{name}-failed.png")
        raise
    finally:
        driver.end()
        process.stop()


def measure_follow_sizes(work, build_dir, arguments):
    """The bare page's clicks, the follow on the demo account, and the follow on a large
    account of each size, each in its own account world."""
    results = {"sizes": {}}
    demo_work = work / "follow-demo"
    demo_work.mkdir()
    account = DemoAccount(demo_work, build_dir, relayed=True)
    try:
        run = Run(demo_work, build_dir, account)
        results["bare_clicks"] = measure_bare_clicks(run, demo_work, account, arguments.follow_runs * 2)
        log(f"bare page: click to paint {statistics.median(results['bare_clicks']):.1f} ms")
        results["demo"] = measure_follows(run, demo_work, account, FOLLOW_VALUE, arguments.follow_runs * 2,
                                          False, False, "follow-demo")
        if arguments.slow_az > 0:
            # The same follows with an az as slow as the real CLI: the window's scan has had its
            # token before the first follow starts, so none of them should wait for a token run.
            results["slow_az"] = {"seconds": arguments.slow_az, **measure_follows(
                run, demo_work, account, FOLLOW_VALUE, arguments.follow_runs * 2, False, False, "follow-slow-az",
                slow_answers(account, arguments.slow_az))}
    finally:
        account.stop()
    for size in arguments.sizes:
        containers, documents = size
        name = f"follow-{containers}x{documents}"
        size_work = work / name
        size_work.mkdir()
        data = large_account(size_work / "data", containers, documents)
        account = DemoAccount(size_work, build_dir, data=data, relayed=True)
        try:
            run = Run(size_work, build_dir, account)
            results["sizes"][f"{containers}x{documents}"] = measure_follows(
                run, size_work, account, LARGE_VALUE, arguments.follow_runs, True, arguments.compare_lanes, name,
                scroll_runs=arguments.scroll_runs, page_style=arguments.page_style)
        finally:
            account.stop()
    return results


def follow_benchmark(build_dir, runs, work, seconds):
    """Medians in ms of the follow benchmark's programs, by name, and their counters."""
    out = work / "follow_bench.json"
    # Repetitions of the follow and of its floor interleaved, so that both meet the same load.
    subprocess.run([str(build_dir / "bench/follow_bench"), f"--benchmark_repetitions={runs}",
                    "--benchmark_enable_random_interleaving=true",
                    f"--benchmark_out={out}", "--benchmark_out_format=json"],
                   check=True, capture_output=True, timeout=seconds)
    repetitions = {}
    for entry in json.loads(out.read_text())["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        if entry["time_unit"] != "ms":
            raise RuntimeError(f"{entry['name']}: time in {entry['time_unit']}")
        repetitions.setdefault(entry["run_name"].split("/")[0], []).append(entry)
    medians = {}
    for name, entries in repetitions.items():
        medians[name] = {key: statistics.median(entry[key] for entry in entries)
                         for key in ("real_time", "requests", "connections", "documents", "edit_bytes")
                         if key in entries[0]}
        medians[name]["ms"] = medians[name].pop("real_time")
    return medians
