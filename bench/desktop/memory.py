"""The memory of a program and all its descendants, read once its window has settled."""

import time
from pathlib import Path

from .processes import process_tree

# How long a window is left alone after its paint before its memory is read: long enough for the
# Welcome screen's sign-in check and account discovery, and for an account window's scan. Then
# the memory is read a few times and the read of the highest PSS kept: the one that least shared
# its library pages with WebKit programs of other work on the machine, which come and go.
SETTLE_SECONDS = 2.0
MEMORY_READS = 5
MEMORY_READ_INTERVAL = 0.5


def memory_kib(pid):
    """PSS, and the anonymous memory (heaps, JIT code, stacks: what the process allocated
    itself, whoever else maps the same libraries), from smaps_rollup."""
    pss = anonymous = 0
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, value = line.partition(":")
            if name == "Pss":
                pss = int(value.split()[0])
            elif name == "Anonymous":
                anonymous = int(value.split()[0])
    except OSError:
        pass
    return pss, anonymous


def process_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def tree_memory(pid):
    """PSS and anonymous memory in MiB of the process and all its descendants, and the PSS and
    number of the processes of each name."""
    shares, counts, anonymous = {}, {}, 0
    for member in process_tree(pid):
        name = process_name(member)
        pss_part, anonymous_part = memory_kib(member)
        shares[name] = shares.get(name, 0) + pss_part / 1024
        counts[name] = counts.get(name, 0) + 1
        anonymous += anonymous_part / 1024
    return {"pss": sum(shares.values()), "anonymous": anonymous, "by_name": shares, "processes": counts}


def settled_memory(pid):
    time.sleep(SETTLE_SECONDS)
    reads = []
    for _ in range(MEMORY_READS):
        time.sleep(MEMORY_READ_INTERVAL)
        reads.append(tree_memory(pid))
    return max(reads, key=lambda memory: memory["pss"])
