"""The processes a measurement starts: each in a session of its own, stopped with whatever it
started, and the tree of a process's descendants."""

import os
import signal
import subprocess
import time
from pathlib import Path


def children_of():
    table = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat[stat.rfind(")") + 2:].split()[1])
        table.setdefault(parent, []).append(int(entry.name))
    return table


def process_tree(pid):
    table = children_of()
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(table.get(current, []))
    return tree


def is_zombie(pid):
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return True
    return stat[stat.rfind(")") + 2] == "Z"


class Started:
    """A process of ours in a session of its own; stop() ends it and whatever it started."""

    def __init__(self, argv, env, log_path):
        self.log_path = log_path
        self.log_file = open(log_path, "wb")
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(argv, env=env, stdout=self.log_file, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)

    def output(self):
        return Path(self.log_path).read_text(errors="replace")

    def stop(self):
        tree = process_tree(self.process.pid)
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            for pid in tree:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + grace
            while time.monotonic() < deadline:
                self.process.poll()
                if all(not Path(f"/proc/{pid}").exists() or is_zombie(pid) for pid in tree):
                    break
                time.sleep(0.05)
            else:
                continue
            break
        self.process.wait(timeout=5)
        self.log_file.close()
