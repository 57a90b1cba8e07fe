"""What every part of the measurement shares: the checkout, the window titles, the screen, the
log line, waiting for a condition, and the page scripts (the .js files of pages/)."""

import functools
import re
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
PAGES = Path(__file__).resolve().parent / "pages"
# The window titles carry the version the build gives the program.
VERSION = re.search(r"^project\(larkspur VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)
WELCOME_TITLE = f"larkspur {VERSION}"
ACCOUNT_TITLE = f"larkspur {VERSION} — demo"
# The virtual display's screen.
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 900
# Order 0101 of the demo account; the flow of the large accounts made for the follow.
FOLLOW_VALUE = "20260302-0101-4a4b-8667-ca5b2cbc5d7a"
LARGE_VALUE = "flow-0001"
# The debug lines of the program's host: when a batch was ready, when its stream was handed over.
BATCH_READY_LINE = re.compile(r"page batch ready at ([0-9.]+) ms")
STREAM_GIVEN_LINE = re.compile(r"edit stream of ([0-9]+) bytes given to the page at ([0-9.]+) ms")
# Waits for a frame to be drawn and a moment more.
IDLE_SCRIPT = "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));"

# The command whose name starts every log line; set by the command's entry point.
command_name = "measure-desktop"


def log(text):
    print(f"{command_name}: {text}", file=sys.stderr, flush=True)


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError(f"timed out waiting for {what}")


@functools.cache
def page_script(name):
    """The text of pages/<name>.js, a script body as WebDriver runs it (arguments, return)."""
    return (PAGES / f"{name}.js").read_text()


def measuring_script(name):
    """pages/<name>.js after pages/notes.js: the listeners and the frame noting that the measuring
    scripts share, installed once per page."""
    return page_script("notes") + "\n" + page_script(name)


def sizes(text):
    """CONTAINERSxDOCUMENTS,... as a list of pairs."""
    import argparse
    found = []
    for part in filter(None, text.split(",")):
        match = re.fullmatch(r"(\d+)x(\d+)", part.strip())
        if not match:
            raise argparse.ArgumentTypeError(f"{part}: a size is CONTAINERSxDOCUMENTS, such as 20x200")
        found.append((int(match.group(1)), int(match.group(2))))
    return found
