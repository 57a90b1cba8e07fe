"""The two commands: bench/measure-desktop and bench/measure-clicks. Each builds the Release
targets it needs, then runs itself again (--inner) on a private virtual display with a private
session bus, which does the measuring; the outer run writes the results."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from . import base
from .account import DemoAccount
from .base import ROOT, log, sizes
from .clicks import measure_clicks, summary
from .display import missing_tools, run_on_private_display
from .follow import follow_benchmark, measure_follow_sizes
from .results import machine, write_follow_section, write_results
from .startup import Run, measure_start_and_memory

TARGETS = ["larkspur", "cosmos_gateway", "bare_window", "follow_bench"]


def build(build_dir):
    steps = [["cmake", "--build", str(build_dir), "-j4", "--target", *TARGETS]]
    if not (build_dir / "build.ninja").exists():
        steps.insert(0, ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"])
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stdout + done.stderr)
            raise SystemExit(f"{base.command_name}: the build failed: {' '.join(step)}")


def default_build_dir():
    return Path(os.environ.get("LARKSPUR_BENCH_BUILD_DIR", ROOT / "build-release"))


def run_measurement(command, work, seconds, arguments):
    """The inner run on its display; on failure the work folder is kept."""
    status = run_on_private_display(command, work, seconds)
    if status != 0:
        arguments.keep = True
        log(f"the measurement failed (exit status {status})")
    return status


def finish(work, arguments):
    if arguments.keep:
        log(f"files kept in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)


# ---- bench/measure-desktop -------------------------------------------------------------------

def desktop_inner(arguments):
    work = Path(arguments.work)
    build_dir = Path(arguments.build_dir)
    if not arguments.follow_only:
        account = DemoAccount(work, build_dir)
        try:
            measure_start_and_memory(Run(work, build_dir, account), arguments.runs, work)
        finally:
            account.stop()
    (work / "follow.json").write_text(json.dumps(measure_follow_sizes(work, build_dir, arguments)))
    return 0


def desktop_outer(arguments, script):
    missing = missing_tools(("xvfb-run", "dbus-run-session", "xdotool", "xwininfo", "import", "WebKitWebDriver"))
    if missing:
        log(f"missing {', '.join(missing)}: run scripts/install-deps")
        return 1
    deadline = time.monotonic() + arguments.time_limit
    build_dir = default_build_dir().resolve()
    build(build_dir)
    work = Path(tempfile.mkdtemp(prefix="larkspur-measure-"))
    try:
        host = machine()
        command = [sys.executable, str(script), "--inner", "--work", str(work),
                   "--build-dir", str(build_dir), "--runs", str(arguments.runs),
                   "--follow-runs", str(arguments.follow_runs), "--sizes", ",".join(f"{c}x{d}" for c, d in arguments.sizes),
                   "--slow-az", str(arguments.slow_az), "--scroll-runs", str(arguments.scroll_runs),
                   "--page-style", arguments.page_style]
        command += ["--follow-only"] * arguments.follow_only + ["--compare-lanes"] * arguments.compare_lanes
        seconds = max(60, int(deadline - time.monotonic()) - 120)
        if (status := run_measurement(command, work, seconds, arguments)) != 0:
            return status
        page = json.loads((work / "follow.json").read_text())
        if arguments.follow_only:
            write_follow_section(arguments.results, page, host)
        else:
            log("the follow benchmark")
            follow = follow_benchmark(build_dir, arguments.runs, work, max(60, deadline - time.monotonic()))
            samples = json.loads((work / "desktop.json").read_text())
            write_results(arguments.results, arguments.runs, samples, follow, page, host)
        log(f"results written to {arguments.results}")
        return 0
    finally:
        finish(work, arguments)


def desktop_main(doc, script):
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--results", default=str(ROOT / "bench/RESULTS.md"))
    parser.add_argument("--time-limit", type=int, default=900,
                        help="seconds for the whole measurement, the build excepted")
    parser.add_argument("--keep", action="store_true", help="keep the logs and screenshots")
    parser.add_argument("--follow-only", action="store_true",
                        help="measure only the follow, and put its section, dated, at the top of --results")
    parser.add_argument("--follow-runs", type=int, default=3,
                        help="follows of each large size (twice as many on the demo account)")
    parser.add_argument("--sizes", type=sizes, default=sizes("5x50,20x200"),
                        help="large traces to follow, as CONTAINERSxDOCUMENTS,... (default 5x50,20x200; none: '')")
    parser.add_argument("--compare-lanes", action="store_true",
                        help="follow the large traces also with every lane and block laid out by a page style "
                             "(content-visibility: visible, every block displayed), whatever the style sheet says")
    parser.add_argument("--slow-az", type=float, default=1.5, metavar="SECONDS",
                        help="seconds a token run of the stand-in az takes in one more window's follows on the "
                             "demo account, as with the real CLI (default 1.5; 0: no such follows)")
    parser.add_argument("--scroll-runs", type=int, default=20, metavar="N",
                        help="scrolls of each kind (wheel, scroll bar drag, jump, sideways jump) on each large trace, "
                             "per container and regrouped, each checked for lanes not drawn at once (default 20; 0: none)")
    parser.add_argument("--page-style", default="", metavar="CSS",
                        help="CSS added to the program's page before anything is measured: a change of the style "
                             "sheet tried without a build")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--work", help=argparse.SUPPRESS)
    parser.add_argument("--build-dir", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if arguments.inner:
        return desktop_inner(arguments)
    return desktop_outer(arguments, script)


# ---- bench/measure-clicks --------------------------------------------------------------------

def clicks_inner(arguments):
    work = Path(arguments.work)
    results = measure_clicks(work, dict(arguments.build), arguments)
    (work / "clicks.json").write_text(json.dumps(results))
    return 0


def clicks_outer(arguments, script):
    missing = missing_tools(("xvfb-run", "dbus-run-session", "xwininfo", "import", "WebKitWebDriver"))
    if missing:
        log(f"missing {', '.join(missing)}: run scripts/install-deps")
        return 1
    if not arguments.build:
        arguments.build = [("this", str(default_build_dir()))]
    for _, build_dir in arguments.build:
        build(Path(build_dir).resolve())
    work = Path(tempfile.mkdtemp(prefix="larkspur-clicks-"))
    try:
        command = [sys.executable, str(script), "--inner", "--work", str(work),
                   "--windows", str(arguments.windows), "--clicks", str(arguments.clicks),
                   "--themes", str(arguments.themes),
                   "--size", ",".join("x".join(map(str, size)) for size in arguments.size)]
        for name, build_dir in arguments.build:
            command += ["--build", f"{name}={Path(build_dir).resolve()}"]
        if (status := run_measurement(command, work, arguments.time_limit, arguments)) != 0:
            return status
        results = json.loads((work / "clicks.json").read_text())
        print(json.dumps(results))
        print(summary(results))
        return 0
    finally:
        finish(work, arguments)


def build_option(text):
    name, separator, folder = text.partition("=")
    if not separator or not name or not folder:
        raise argparse.ArgumentTypeError(f"{text}: a build is NAME=FOLDER")
    return name, folder


def clicks_main(doc, script):
    base.command_name = "measure-clicks"
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", type=build_option, action="append", default=[],
                        help="a Release build folder to measure, as NAME=FOLDER (default: build-release)")
    parser.add_argument("--windows", type=int, default=2, help="windows of each build, taking turns")
    parser.add_argument("--clicks", type=int, default=8, help="clicks on blocks in each window")
    parser.add_argument("--themes", type=int, default=4, help="theme switches (and each floor) in each window")
    parser.add_argument("--size", type=sizes, default=sizes("20x200,8x2"),
                        help="CONTAINERSxDOCUMENTS,...: the large accounts, in turn (default 20x200,8x2)")
    parser.add_argument("--time-limit", type=int, default=900, help="seconds for the whole measurement")
    parser.add_argument("--keep", action="store_true", help="keep the logs and screenshots")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--work", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if arguments.inner:
        return clicks_inner(arguments)
    return clicks_outer(arguments, script)
