"""Start-up and memory: the program's Welcome window and then three windows, against bare
WebKitGTK windows (bench/bare_window), taking turns."""

import json
import re
import time

from .account import program_environment
from .base import ACCOUNT_TITLE, WELCOME_TITLE, log, wait_for
from .display import screenshot, windows_titled, xdotool
from .memory import settled_memory
from .processes import Started

PAINT_LINE = re.compile(r"first window painted ([0-9.]+) s after start \(monotonic clock ([0-9.]+) s\)")


class Run:
    """Starts the programs of one account world, each with a fresh HOME and a log of its own."""

    def __init__(self, work, build_dir, account):
        self.work = work
        self.build_dir = build_dir
        self.account = account
        self.count = 0

    def start(self, name, argv):
        self.count += 1
        env, home = program_environment(self.work, self.account, name)
        return Started(argv, env, self.work / f"{name}-{self.count}.log")

    def bare(self, windows):
        return self.start("bare", [str(self.build_dir / "bench/bare_window"), str(windows)])

    def larkspur(self):
        return self.start("larkspur", [str(self.build_dir / "larkspur")])


def first_paint(started, timeout=30):
    """From the spawn to the first window's first paint, and the time the program logged."""
    def painted():
        match = PAINT_LINE.search(started.output())
        if match:
            return match
        if started.process.poll() is not None:
            raise RuntimeError(f"{started.log_path}: the program ended before its first paint:\n{started.output()}")
        return None
    match = wait_for(painted, timeout, "the first paint")
    return float(match.group(2)) - started.started_at, float(match.group(1))


def measure_bare(run, windows):
    program = run.bare(windows)
    try:
        startup, _ = first_paint(program)
        wait_for(lambda: len(windows_titled("bare window")) >= windows, 30, f"{windows} bare windows")
        return startup, settled_memory(program.process.pid)
    finally:
        program.stop()


def press(window, keys):
    xdotool("windowfocus", "--sync", window)
    for key in keys:
        xdotool("key", key)
        time.sleep(0.1)


def measure_larkspur(run):
    """Start-up and memory with the Welcome window, then with two account windows opened from it
    by keyboard: the account chosen in the select, then "Connect →" pressed twice."""
    program = run.larkspur()
    try:
        startup, _ = first_paint(program)
        welcome = wait_for(lambda: windows_titled(WELCOME_TITLE), 30, "the Welcome window")[0]["id"]
        one = settled_memory(program.process.pid)
        press(welcome, ["Tab", "Down", "Tab", "Return"])
        wait_for(lambda: len(windows_titled(ACCOUNT_TITLE)) >= 1, 30, "the first account window")
        press(welcome, ["Return"])
        wait_for(lambda: len(windows_titled(ACCOUNT_TITLE)) >= 2, 30, "the second account window")
        three = settled_memory(program.process.pid)
        screenshot(run.work / f"three-windows-{run.count}.png")
        return startup, one, three
    finally:
        program.stop()


def measure_start_and_memory(run, runs, work):
    samples = []
    for index in range(runs):
        # Floor and program take turns at going first, so that neither always meets a
        # colder or warmer machine.
        if index % 2 == 0:
            bare_startup, bare_one = measure_bare(run, 1)
            startup, one, three = measure_larkspur(run)
        else:
            startup, one, three = measure_larkspur(run)
            bare_startup, bare_one = measure_bare(run, 1)
        _, bare_three = measure_bare(run, 3)
        sample = {"bare_startup": bare_startup, "startup": startup, "bare_one": bare_one, "one": one,
                  "bare_three": bare_three, "three": three}
        log(f"run {index + 1}: start-up {startup:.3f} s (bare {bare_startup:.3f} s), "
            f"PSS {one['pss']:.0f} MiB (bare {bare_one['pss']:.0f}), three windows {three['pss']:.0f} MiB "
            f"(bare {bare_three['pss']:.0f})")
        samples.append(sample)
    (work / "desktop.json").write_text(json.dumps(samples))
