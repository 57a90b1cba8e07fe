"""The private virtual display and session bus a measurement runs on, its windows, the keys and
pointer sent to them, and pictures of the screen."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from .base import ROOT, SCREEN_HEIGHT, SCREEN_WIDTH


def missing_tools(tools):
    return [tool for tool in tools if shutil.which(tool) is None]


def run_on_private_display(command, work, seconds):
    """Runs `command` on a virtual display of its own with a session bus of its own, for at most
    `seconds`, its standard error passed on; gives back its exit status. Whatever the display and
    the bus started ends with them; what the command started, it stops itself, also on SIGTERM
    from the time limit."""
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700)
    env = {key: value for key, value in os.environ.items() if key != "DBUS_SESSION_BUS_ADDRESS"}
    env.update({"XDG_RUNTIME_DIR": str(runtime), "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1",
                "LIBGL_ALWAYS_SOFTWARE": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
                "DISABLE_UPDATE_CHECK": "1"})
    wrapped = ["timeout", "--kill-after=15", str(seconds),
               "xvfb-run", "-a", "-s", f"-screen 0 {SCREEN_WIDTH}x{SCREEN_HEIGHT}x24 -nolisten tcp",
               "dbus-run-session", f"--config-file={ROOT / 'tests/fixtures/session-bus.conf'}", "--", *command]
    measurement = subprocess.Popen(wrapped, env=env, stderr=subprocess.PIPE, text=True)
    for line in measurement.stderr:
        if "Failed to set fd limit" not in line:  # dbus-run-session's, harmless
            sys.stderr.write(line)
    return measurement.wait()


def windows_titled(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = []
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "(.*)": \(.*?\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)', line)
        if match and match.group(2) == title:
            found.append({"id": match.group(1), "width": int(match.group(3)), "height": int(match.group(4)),
                          "x": int(match.group(7)), "y": int(match.group(8))})
    return found


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, capture_output=True)


def screenshot(path):
    subprocess.run(["import", "-window", "root", str(path)], check=False, capture_output=True)


def screen_rows(path, region):
    """The rows of pixels of `region` (x, y, width, height on the screen) in a picture of the
    whole screen, as bytes (three a pixel)."""
    subprocess.run(["import", "-window", "root", "-depth", "8", f"rgb:{path}"], check=True, capture_output=True)
    data = Path(path).read_bytes()
    screen_width = len(data) // (3 * SCREEN_HEIGHT)
    x, y, width, height = region
    return [data[((y + row) * screen_width + x) * 3:((y + row) * screen_width + x + width) * 3] for row in range(height)]


def keep_picture(rows, region, path):
    raw = Path(str(path) + ".rgb")
    raw.write_bytes(b"".join(rows))
    subprocess.run(["convert", "-size", f"{region[2]}x{region[3]}", "-depth", "8", f"rgb:{raw}", str(path)],
                   check=False, capture_output=True)
    raw.unlink()
