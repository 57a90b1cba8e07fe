"""The results of bench/measure-desktop as Markdown: its section of bench/RESULTS.md, put at the
top of the file's dated journal, below the table of the current figures that opens the file."""

import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

from .memory import MEMORY_READ_INTERVAL, MEMORY_READS, SETTLE_SECONDS
from .floors import JUMP_KINDS
from .scroll import SCROLL_KINDS

def machine():
    model = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                  if line.startswith("model name")), "unknown")
    webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                            text=True).stdout.strip()
    return {"nproc": os.cpu_count(), "cpu": model, "kernel": os.uname().release, "webkit": webkit,
            "load": os.getloadavg()[0], "loads": os.getloadavg()}


def write_results(path, runs, samples, follow, page, host):
    median = statistics.median
    def column(key, field=None):
        return [sample[key][field] if field else sample[key] for sample in samples]
    def row(what, unit, value, floor, floor_name, scale=1.0, digits=3):
        return (f"| {what} | {median(value) * scale:.{digits}f} {unit} | {floor_name}: "
                f"{median(floor) * scale:.{digits}f} {unit} | {median(value) / median(floor):.2f} |")
    raw = follow["BM_FollowQueriesRawClient"]
    service = follow["BM_FollowValue"]
    lines = [
        "# Desktop measurements",
        "",
        "Written by `bench/measure-desktop` (Release build, Xvfb with software rendering and no compositing,",
        "a private session bus, a fresh HOME for every start, the demo account served by our gateway and",
        f"the stub `az` signed in). Each figure is the median of {runs} runs; the floor is measured in the same",
        "script run, taking turns with the program; the ratio is median over median floor.",
        "",
        f"- Date: {time.strftime('%Y-%m-%d %H:%M %Z')}",
        f"- Machine: `nproc` = {host['nproc']}, {host['cpu']}, Linux {host['kernel']}, WebKitGTK {host['webkit']};"
        f" load average {host['load']:.2f} at the start (the machine is shared with other work)",
        "",
        "| measure | larkspur | floor | ratio |",
        "|---|---|---|---|",
        row("Start-up to the first painted Welcome screen", "s", column("startup"), column("bare_startup"),
            "bare WebKitGTK window"),
        row("PSS, one window (program + web + network processes)", "MiB", column("one", "pss"),
            column("bare_one", "pss"), "bare window", digits=0),
        row("anonymous memory, one window", "MiB", column("one", "anonymous"), column("bare_one", "anonymous"),
            "bare window", digits=0),
        row("PSS, three windows (Welcome + two account windows)", "MiB", column("three", "pss"),
            column("bare_three", "pss"), "three bare windows", digits=0),
        row("anonymous memory, three windows", "MiB", column("three", "anonymous"),
            column("bare_three", "anonymous"), "three bare windows", digits=0),
        f"| \"Follow →\" to the drawn trace, in the program (page's clock) | "
        f"{median(demo_column(page, 'click_to_trace')):.0f} ms | "
        f"gateway time of its {raw['requests']:.0f} requests: {raw['ms']:.1f} ms | "
        f"{median(demo_column(page, 'click_to_trace')) / raw['ms']:.1f} |",
        f"| `follow_value` alone (token and queries) | {service['ms']:.1f} ms | the same: {raw['ms']:.1f} ms | "
        f"{service['ms'] / raw['ms']:.1f} |",
        f"| its queries alone (token already there) | {follow['BM_FollowQueries']['ms']:.1f} ms | "
        f"the same: {raw['ms']:.1f} ms | {follow['BM_FollowQueries']['ms'] / raw['ms']:.1f} |",
        "",
        "How each is taken:",
        "",
        "- Start-up: from the spawn of the process to the first window's first paint of its page, logged at",
        "  debug level by `platform/webview/first_paint` in both programs alike: once the page has loaded",
        "  (and, in larkspur, the edits queued before that were applied), the page renders two animation",
        "  frames and the window then paints one more frame.",
        "- Memory: `/proc/<pid>/smaps_rollup` summed over the process and all its descendants, after the",
        "  first paint (Welcome signed in, accounts listed) and again after two account windows were opened",
        "  from the Welcome window by keyboard (account chosen, \"Connect →\" twice; both scanned the demo",
        f"  account): {MEMORY_READS} reads {MEMORY_READ_INTERVAL} s apart from {SETTLE_SECONDS:.0f} s on, the one of the highest PSS kept.",
        "  PSS divides library pages among every process that maps them, WebKit programs of other work",
        "  on the machine included, so it moves from run to run; the highest read is the one least",
        "  shared with them. The anonymous part (heaps, JIT code) does not depend on them at all.",
        "- Follow: \"Follow →\" clicked for order 0101 in an account window, timed by the page's own clock",
        "  (see the follow's section below). The floor is `follow_bench`: the same",
        f"  {raw['requests']:.0f} requests (one container read and the query pages for each container on the",
        "  key's path) sent by a bare libcurl client over one connection to the gateway in-process, which is",
        "  the gateway's own time plus loopback.",
        "",
        "Parts of the follow (`follow_bench`, medians in ms):",
        "",
        "| part | ms |",
        "|---|---|",
        f"| `follow_value`: client, token, {service.get('requests', 0):.0f} requests over "
        f"{service.get('connections', 0):.0f} connection, {service.get('documents', 0):.0f} documents | {service['ms']:.2f} |",
        f"| the client and its token alone (the stub `az` run once: a process start, noisy) | "
        f"{follow['BM_FollowClient']['ms']:.2f} |",
        f"| the exact pass alone over a client that has its token: the requests and the trace | "
        f"{follow['BM_FollowQueries']['ms']:.2f} |",
        f"| the same requests from a bare libcurl client (the floor) | {raw['ms']:.2f} |",
        f"| `TraceView` first render of that result in the headless host, the edit stream "
        f"({follow['BM_TraceViewOfFollow'].get('edit_bytes', 0) / 1000:.0f} kB) | {follow['BM_TraceViewOfFollow']['ms']:.2f} |",
        "",
        "Every run:",
        "",
        "| run | start-up s (bare) | PSS 1 MiB (bare) | PSS 3 MiB (bare) | anonymous 1 MiB (bare) |",
        "|---|---|---|---|---|",
    ]
    for index, sample in enumerate(samples, 1):
        lines.append(f"| {index} | {sample['startup']:.3f} ({sample['bare_startup']:.3f}) | "
                     f"{sample['one']['pss']:.0f} ({sample['bare_one']['pss']:.0f}) | "
                     f"{sample['three']['pss']:.0f} ({sample['bare_three']['pss']:.0f}) | "
                     f"{sample['one']['anonymous']:.0f} ({sample['bare_one']['anonymous']:.0f}) |")
    middle = sorted(samples, key=lambda sample: sample["three"]["pss"])[len(samples) // 2]
    lines += ["", "PSS by process, MiB (number of processes), in the run of median three-window PSS:", "",
              "| process | one window | bare | three windows | three bare |", "|---|---|---|---|---|"]
    def share(memory, name):
        return f"{memory['by_name'].get(name, 0):.0f} ({memory['processes'].get(name, 0)})"
    for name in middle["three"]["by_name"]:
        bare_name = "bare_window" if name == "larkspur" else name
        lines.append(f"| {name} | {share(middle['one'], name)} | {share(middle['bare_one'], bare_name)} | "
                     f"{share(middle['three'], name)} | {share(middle['bare_three'], bare_name)} |")
    lines += [""] + follow_lines(page, "##")
    put_in_journal(path, lines)


def demo_column(page, key):
    return [follow[key] for follow in page["demo"]["program"]["as shipped"]]


def follow_lines(page, level):
    """The follow's section: the click against the bare page's, the large traces against their
    panel set through innerHTML, and the parts of each."""
    median = statistics.median
    def of(follows, key):
        return median(follow[key] for follow in follows)
    bare = median(page["bare_clicks"])
    busy, drawn = median(demo_column(page, "click_to_busy")), median(demo_column(page, "click_to_trace"))
    demo_runs = len(demo_column(page, "click_to_trace"))
    lines = [
        f"{level} The follow, in the page's own time",
        "",
        f"Medians of {demo_runs} follows on the demo account and of the runs given below for the large ones,",
        "each in one account window driven through WebDriver; every floor is measured in the same run.",
        "",
        "| measure | larkspur | floor | ratio |",
        "|---|---|---|---|",
        f"| \"Follow →\" click to the busy state drawn (demo, order 0101) | {busy:.0f} ms | "
        f"a bare page's click to its paint: {bare:.1f} ms | {busy / bare:.1f} |",
        f"| \"Follow →\" click to the trace drawn (demo, order 0101) | {drawn:.0f} ms | "
        f"the same: {bare:.1f} ms | {drawn / bare:.1f} |",
    ]
    if "slow_az" in page:
        slow = median(follow["click_to_trace"] for follow in page["slow_az"]["program"]["as shipped"])
        lines.append(f"| \"Follow →\" click to the trace drawn with an `az` that takes {page['slow_az']['seconds']} s "
                     f"a token run (demo, order 0101) | {slow:.0f} ms | the same with the stand-in `az`: "
                     f"{drawn:.0f} ms | {slow / drawn:.1f} |")
    for size, measured in page["sizes"].items():
        program = measured["program"]["as shipped"]
        floor = measured["floor"]["as shipped"]
        lines.append(f"| {size.replace('x', ' × ')}: the follow's answer to the trace drawn | "
                     f"{of(program, 'answer_to_trace'):.0f} ms | the trace panel set through innerHTML: "
                     f"{of(floor, 'send_to_trace'):.0f} ms | "
                     f"{of(program, 'answer_to_trace') / of(floor, 'send_to_trace'):.2f} |")
        lines += on_screen_rows(size, measured)
    lines += [
        "",
        "How they are taken: WebKitWebDriver starts the program (or `bench/bare_window`) as its browser,",
        "as in the end-to-end tests, and a script put in the page before each click notes, on the page's",
        "clock, the click event's `timeStamp`, the moment a batch of the program's changes has been applied",
        "(a mutation observer's callback, run as soon as the batch's script ends) and the frames drawn after",
        "it: a frame's end is a task queued from its animation frame callbacks. \"Drawn\" is the end of the",
        "first frame after the batch in which no lane or block came on screen (`contentvisibilityautostatechange`):",
        "what comes on screen in one frame is painted in the next. Busy: \"Following...\" on the button; trace:",
        "the trace track there and the button back. Nothing reads the screen meanwhile. The follow's answer",
        "is the last byte the gateway sent, noted by a relay between the program and the gateway, on the",
        "wall clock that the page's `performance.timeOrigin` is on. The bare page is `bench/bare_window`'s",
        "empty page given a button whose click handler writes a text. The innerHTML floor takes the trace",
        "panel's markup as the program drew it, removes the panel, and sends a script that sets the markup",
        "as one string literal through `innerHTML` in its place (through WebDriver, a longer way than the",
        "program's own); it is timed from the sending to the same drawn frame, then the panel is put back.",
        "The marks of the trace view's page script (`data-windowed`, `data-in-view`) are taken out of the",
        "markup and a page style displays every block of the floor, so the whole panel is laid out.",
        "The on-screen floor does the same with a copy of the panel holding only the lanes and blocks on",
        "screen, each run of lanes off screen replaced by one spacer of their height and the blocks off",
        "screen left out, scrolled back to the same place in the same script: the picture is the same. A",
        "jump sets the main column's `scrollTop` (or the lanes' `scrollLeft`, sideways) from the top left",
        "to a place far away, from a page script, and is timed on the page's clock to the end of its first",
        "frame, and to the end of the first frame begun after the trace panel last changed (the same when",
        "the page did not change: the frame was drawn whole); then the on-screen floor is measured where it",
        "landed and its picture compared with the program's (rows of the lanes' area that differ).",
    ]
    if "slow_az" in page:
        lines += [f"With a slow `az`: the same follows in another window whose stand-in `az` waits "
                  f"{page['slow_az']['seconds']} s before",
                  "each token run (its `account-get-access-token.delay`), as long as the real CLI takes; the window's",
                  "scan has had its token before the first follow, so a follow that waits for one shows here."]
    lines += [""]
    for size, measured in page["sizes"].items():
        runs = len(measured["program"]["as shipped"])
        lines += [f"{size.replace('x', ' × ')} ({measured.get('blocks', 0)} blocks, the panel's markup "
                  f"{measured.get('html_bytes', 0) / 1e6:.2f} MB), medians of {runs} runs in ms:", "",
                  "| lanes | click to trace | answer to applied | applied to drawn | answer to drawn | "
                  "innerHTML: sent to applied | applied to drawn | sent to drawn | ratio |",
                  "|---|---|---|---|---|---|---|---|---|"]
        for variant, program in measured["program"].items():
            floor = measured["floor"][variant]
            what = ("as shipped" if variant == "as shipped"
                    else "all laid out (`content-visibility: visible`, every block displayed)")
            lines.append(f"| {what} | {of(program, 'click_to_trace'):.0f} | {of(program, 'answer_to_applied'):.0f} | "
                         f"{of(program, 'applied_to_trace'):.0f} | {of(program, 'answer_to_trace'):.0f} | "
                         f"{of(floor, 'send_to_applied'):.0f} | {of(floor, 'applied_to_trace'):.0f} | "
                         f"{of(floor, 'send_to_trace'):.0f} | "
                         f"{of(program, 'answer_to_trace') / of(floor, 'send_to_trace'):.2f} |")
        parts = [follow["parts"] for follow in measured["program"]["as shipped"] if follow.get("parts")]
        if parts:
            lines += ["", f"Where the answer-to-drawn time goes ({len(parts)} runs, medians, ms; the trace's stream "
                      f"{median(part['stream_bytes'] for part in parts) / 1e6:.2f} MB):", "",
                      "| answer to batch ready (the program's own work) | to the stream given to the web view "
                      "(quoting) | to the interpreter's start (transfer, script parse) | JSON.parse | "
                      "DOM building | applied to drawn (style, layout, paint) |", "|---|---|---|---|---|---|",
                      "| " + " | ".join(f"{median(part[key] for part in parts):.0f}" for key in
                                       ("answer_to_ready", "ready_to_given", "given_to_began", "parse", "build"))
                      + f" | {of(measured['program']['as shipped'], 'applied_to_trace'):.0f} |"]
        lines += jump_lines(measured)
        lines.append("")
    lines += scroll_lines(page)
    lines += ["Every follow, ms (click to busy / click to trace / answer to drawn; innerHTML sent to drawn: "
              "whole panel / on screen only):", ""]
    lines.append(f"- bare page, click to paint: {', '.join(f'{value:.1f}' for value in page['bare_clicks'])}")
    lines.append("- demo: " + ", ".join(f"{f['click_to_busy']:.0f}/{f['click_to_trace']:.0f}"
                                        for f in page["demo"]["program"]["as shipped"]))
    if "slow_az" in page:
        lines.append(f"- demo, an `az` of {page['slow_az']['seconds']} s a token run: " + ", ".join(
            f"{f['click_to_busy']:.0f}/{f['click_to_trace']:.0f}" for f in page["slow_az"]["program"]["as shipped"]))
    for size, measured in page["sizes"].items():
        for variant, program in measured["program"].items():
            floors = measured["floor"][variant]
            on_screen = measured.get("on_screen_floor", {}).get(variant, [])
            lines.append(f"- {size} {variant}: " + ", ".join(
                f"{f['click_to_busy']:.0f}/{f['click_to_trace']:.0f}/{f['answer_to_trace']:.0f}; {g['send_to_trace']:.0f}"
                + (f"/{on_screen[index]['send_to_trace']:.0f}" if index < len(on_screen) else "")
                for index, (f, g) in enumerate(zip(program, floors))))
    for size, measured in page["sizes"].items():
        if "pictures" in measured:
            full, shipped = measured["pictures"]["all laid out"], measured["pictures"]["as shipped"]
            lines.append(f"- {size}, a block three quarters down and three fifths across selected: "
                         + ("scroll positions, scroll extents and the selected block's place the same with lanes "
                            "and blocks off screen skipped as with all laid out" if full == shipped else
                            f"all laid out {json.dumps(full)}, skipped {json.dumps(shipped)}"))
    supported = next((measured["supports_content_visibility"] for measured in page["sizes"].values()), None)
    lines += ["", f"`CSS.supports('content-visibility', 'auto')` in the window: {supported}."]
    return lines


def on_screen_rows(size, measured):
    """The summary's rows of the on-screen floor beside the whole panel's, and of the jumps beside
    the on-screen floor where they landed."""
    median = statistics.median
    lines = []
    shown = size.replace("x", " × ")
    whole = median(floor["send_to_trace"] for floor in measured["floor"]["as shipped"])
    if "on_screen_floor" in measured:
        on_screen = median(floor["send_to_trace"] for floor in measured["on_screen_floor"]["as shipped"])
        lines.append(f"| {shown}: the panel holding only the lanes and blocks on screen set through innerHTML "
                     f"(on-screen floor) | {on_screen:.0f} ms | the whole panel so: {whole:.0f} ms | "
                     f"{on_screen / whole:.2f} |")
    for kind in JUMP_KINDS if "jumps" in measured else ():
        jumps = measured["jumps"][kind]
        drawn = median(jump["jump"]["whole"] for jump in jumps)
        frame = median(jump["jump"]["frame"] for jump in jumps)
        floor = median(jump["floor"]["send_to_trace"] for jump in jumps)
        lines.append(f"| {shown}: a jump {'down' if kind == 'jump' else 'sideways'} to a place not shown, to its "
                     f"picture drawn whole (its first frame) | {drawn:.0f} ms ({frame:.0f} ms) | the on-screen floor "
                     f"where it landed: {floor:.0f} ms | {drawn / floor:.2f} |")
    back = [timed["change_to_drawn"] for timed in measured.get("regroups", []) if timed["field"] == "containers"]
    if back:
        lines.append(f"| {shown}: a regroup back to containers, the select's change to drawn "
                     f"({len(back)}: {', '.join(f'{value:.0f}' for value in back)}) | {median(back):.0f} ms | "
                     f"the whole panel through innerHTML: {whole:.0f} ms | {median(back) / whole:.2f} |")
        if "on_screen_floor" in measured:
            lines.append(f"| the same | {median(back):.0f} ms | the on-screen floor: {on_screen:.0f} ms | "
                         f"{median(back) / on_screen:.2f} |")
    away = [timed["change_to_drawn"] for timed in measured.get("regroups", []) if timed["field"] != "containers"]
    if away:
        lines.append(f"| {shown}: a regroup by {measured['regroups'][1]['field']}, the select's change to drawn "
                     f"({len(away)}) | {median(away):.0f} ms | the whole panel through innerHTML: {whole:.0f} ms | "
                     f"{median(away) / whole:.2f} |")
    return lines


def jump_lines(measured):
    """Every jump of one trace, beside the on-screen floor where it landed."""
    if "jumps" not in measured:
        return []
    lines = ["", "Jumps from the top left, each beside the on-screen floor where it landed (ms; the floor's lanes and "
             "blocks, and the rows of its picture that differ from the program's):", "",
             "| jump | to (px) | first frame | drawn whole | changes of the panel | on-screen floor: sent to applied | "
             "applied to drawn | sent to drawn | ratio | lanes, blocks | rows differing |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for kind in JUMP_KINDS:
        for jump in measured["jumps"][kind]:
            moved, floor = jump["jump"], jump["floor"]
            lines.append(f"| {kind} | {jump['to']} | {moved['frame']:.0f} | {moved['whole']:.0f} | {moved['changes']} | "
                         f"{floor['send_to_applied']:.0f} | {floor['applied_to_trace']:.0f} | "
                         f"{floor['send_to_trace']:.0f} | {moved['whole'] / floor['send_to_trace']:.2f} | "
                         f"{floor['kept']['lanes']}, {floor['kept']['blocks']} | {floor['picture_rows_differing']} |")
    return lines


def scroll_lines(page):
    """Per large trace and grouping: the first pictures after a scroll that were not fully drawn,
    and the scroll extents seen."""
    lines = []
    for size, measured in page["sizes"].items():
        if "scrolling" not in measured:
            continue
        lines += [f"{size.replace('x', ' × ')}, scrolled: the first picture of the screen after each scroll that was not "
                  "fully drawn (rows of the lanes' area that differ from the picture once idle by more than a block's "
                  "smoothed corner, the scroll bars' strips left out), and the scroll "
                  "extents seen (main column's height, lanes' width, px):", "",
                  "| lanes | " + " | ".join(SCROLL_KINDS) + " | extents |", "|---|" + "---|" * (len(SCROLL_KINDS) + 1)]
        for grouping, checked in measured["scrolling"].items():
            cells = []
            for kind in SCROLL_KINDS:
                found = checked["kinds"][kind]
                rows = found["undrawn_rows"]
                cell = f"{sum(1 for count in rows if count)} of {len(rows)}"
                if any(rows):
                    cell += f" (up to {max(rows)} of {found['rows']} rows)"
                if found["not_moved"]:
                    cell += f"; {found['not_moved']} moved nothing"
                cells.append(cell)
            extents = ", ".join(f"{height} × {width}" for height, width in checked["extents"])
            by = f" by {checked['field']}" if "field" in checked else ""
            lines.append(f"| {grouping}{by} ({checked['lanes']}) | " + " | ".join(cells) + f" | {extents} |")
        lines.append("")
    return lines


def write_follow_section(path, page, host):
    """Only the follow measured: its section, dated."""
    command = " ".join(["bench/measure-desktop", *sys.argv[1:]])
    lines = ["# Desktop measurements: the follow", "",
             f"Written by `{command}` (Release build, Xvfb with software rendering",
             "and no compositing, a private session bus, a fresh HOME for every start, the stub `az` signed in).",
             "",
             f"- Date: {time.strftime('%Y-%m-%d %H:%M %Z')}",
             f"- Machine: `nproc` = {host['nproc']}, {host['cpu']}, Linux {host['kernel']}, WebKitGTK {host['webkit']};"
             f" load averages {', '.join(f'{load:.2f}' for load in host['loads'])} (1, 5, 15 min) at the start"
             " (the machine is shared with other work)",
             ""] + follow_lines(page, "##")
    put_in_journal(path, lines)


CURRENT_FIGURES = "# Current figures"


def put_in_journal(path, lines):
    """A dated section put at the top of the file's journal: below the table of the current
    figures that opens the file (kept as it is: it gathers the figures of every benchmark, so it
    is brought up to date by hand), before the earlier sections."""
    text = Path(path).read_text() if Path(path).exists() else ""
    head = ""
    if text.startswith(CURRENT_FIGURES):
        end = text.find("\n# ", len(CURRENT_FIGURES))
        head, text = (text, "") if end < 0 else (text[:end + 1], text[end + 1:])
    Path(path).write_text(head + "\n".join(lines) + "\n" + ("\n" + text if text else ""))


