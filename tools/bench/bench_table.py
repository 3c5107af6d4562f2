#!/usr/bin/env python3
"""Turns the benchmark's JSON lines into the table of make bench (Markdown).

Each figure is "median / p95 ms", followed by the median as a multiple of
the floor (one memcpy of a screen-sized 32-bit frame) at the same size. The
bare rows (the platform calls alone) get a table of their own, and the rows
that must make them are set against their sum.
"""
import json
import sys

ROWS = [
    ("floor", "one memcpy of a screen-sized 32-bit frame"),
    ("move-drawing", "RenderSelection with the coordinate box + PaintInfoPanel"),
    ("move-drawing-full", "the same with the whole picture composed and copied per move"),
    ("move-selected", "HitTestSelection + PaintInfoPanel over a finished selection"),
    ("open", "OnOverlayCreated up to the slide-in"),
    ("encode", "BitmapToBmpBytes of a screen-sized bitmap"),
    ("probe", "ProbeImageWidth of those bytes"),
    ("command", "capture command, confirm to window shown (region in note)"),
    ("runner", "RunCommandCaptured of its command line with a recogniser that exits at once"),
    ("command-own", "command without the runner (median difference)"),
    ("ocr", "Windows.Media.Ocr.Cli on a 600 x 120 text line, through the interpreter, resident engine warm"),
    ("ocr-cold", "the same, no engine running: the call starts one and is served by it"),
    ("ocr-in-process", "the same, no resident engine (idle setting 0): the call loads the engine itself"),
    ("confirm-to-text", "capture of a 600 x 120 text line, confirm to text in the log, real recogniser, engine warm"),
    ("confirm-to-text-cold", "the same, the engine stopped before each capture"),
    ("confirm-to-text-in-process", "the same, no resident engine"),
]

# The resident engine's goals: (row, the row it is set against, the most
# the ratio may be).
ENGINE_GOALS = [
    ("ocr", "bare:cmd-start", 1.8),
    ("confirm-to-text", "command", 1.3),
    ("ocr-cold", "ocr-in-process", 1.1),
    ("confirm-to-text-cold", "confirm-to-text-in-process", 1.1),
]

# The bare rows (snaptext_bench bare): the platform calls alone.
BARE_ROWS = [
    ("screen-copy", "GetDC of the screen, compatible bitmap made and selected, BitBlt of the whole screen"),
    ("screen-copy-region", "the same for the capture command's region"),
    ("clipboard-set", "OpenClipboard, EmptyClipboard, SetClipboardData of a bitmap of the region, CloseClipboard"),
    ("getdibits", "GetDIBits of that bitmap, 32-bit rows"),
    ("getdibits-screen", "GetDIBits of a bitmap of the whole screen"),
    ("write-file", "those bytes written to a file (CreateFileW, WriteFile, CloseHandle)"),
    ("cmd-start", "CreateProcessW of cmd.exe /c with a program that exits at once, and the wait"),
    ("window-show", "ShowWindow SW_SHOW of a plain top-level window"),
    ("window-hide", "ShowWindow SW_HIDE of it"),
    ("window-show+hide", "both"),
]

# The platform calls each program row must make at the least: bare rows
# summed (a row named twice counts twice).
PROGRAM_TO_BARE = [
    ("open", ["screen-copy", "window-show"]),
    ("encode", ["getdibits-screen"]),
    ("command", ["clipboard-set", "getdibits", "getdibits", "write-file", "cmd-start", "window-show"]),
    ("runner", ["cmd-start"]),
]
STEP_TO_BARE = {
    "hand-bitmap-to-clipboard": ["screen-copy-region", "clipboard-set"],
    "read-clipboard-image": ["getdibits"],
    "read-clipboard-image+set-picture": ["getdibits"],
    "write-file": ["write-file"],
    "show+hide-main-window": ["window-show+hide"],
}


def bare_sum(figures, names, size):
    """The summed bare medians, or None when one of them was not measured."""
    total = 0.0
    for name in names:
        f = figures.get(("bare:" + name, size))
        if not f:
            return None
        total += f["median_ms"]
    return total


def ratio(program, bare):
    return f"{program / bare:.1f}x" if bare else ""


def figure(e, unit="ms"):
    return f"{e['median_ms']:.1f} / {e['p95_ms']:.1f} {unit}"


def size_key(entry):
    return (entry["w"], entry["h"])


def main(path):
    entries = [json.loads(line) for line in open(path, encoding="utf-8", errors="replace") if line.startswith("{")]
    sizes = sorted({size_key(e) for e in entries if "w" in e and e.get("row") != "endurance"},
                   key=lambda s: s[0] * s[1])
    figures = {}
    notes = []
    for e in entries:
        if "median_ms" in e:
            figures[(e["row"], size_key(e))] = e
        elif "missing" in e:
            notes.append(f"- {e['row']} at {e['w']}x{e['h']}: {e['missing']}")
    for s in sizes:
        c, r = figures.get(("command", s)), figures.get(("runner", s))
        # Only meaningful when the command ran the recogniser at all.
        if c and r and c.get("recognizer_runs", 0) > 0:
            figures[("command-own", s)] = {"median_ms": c["median_ms"] - r["median_ms"], "p95_ms": None}
    out = ["# make bench", "",
           "Median / 95th percentile in milliseconds; in brackets the median as a multiple of `floor` "
           "at the same screen size.", ""]
    out.append("| row | " + " | ".join(f"{w}x{h}" for w, h in sizes) + " | what |")
    out.append("|---|" + "---|" * len(sizes) + "---|")
    for row, what in ROWS:
        cells = []
        for s in sizes:
            f = figures.get((row, s))
            floor = figures.get(("floor", s))
            if not f:
                cells.append("")
                continue
            text = f"{f['median_ms']:.3f}"
            if f.get("p95_ms") is not None:
                text += f" / {f['p95_ms']:.3f}"
            if floor and row != "floor" and floor["median_ms"] > 0:
                text += f" ({f['median_ms'] / floor['median_ms']:.1f}x)"
            cells.append(text)
        if any(cells):
            out.append(f"| {row} | " + " | ".join(cells) + f" | {what} |")
    for s in sizes:
        c = figures.get(("command", s))
        if c and "region" in c:
            ran = c.get("recognizer_runs")
            extra = "" if ran is None else (f", recogniser run {ran} times" if ran else ", no recogniser run by the command")
            notes.append(f"- command at {s[0]}x{s[1]}: region {c['region']}{extra}")
    ocr = [e for e in entries if e.get("row") == "ocr" and "text" in e]
    if ocr:
        notes.append(f"- ocr recognised: {ocr[-1]['text']!r}")
    for e in entries:
        if e.get("row") == "check":
            verdict = "identical" if e["mismatches"] == 0 else f"{e['mismatches']} steps differ (first {e['first_bad']})"
            notes.append(f"- RenderSelection against the full composition at {e['w']}x{e['h']}, {e['steps']} steps of one drag: {verdict}")
    bare_sizes = [s for s in sizes if any(figures.get(("bare:" + name, s)) for name, _ in BARE_ROWS)]
    if bare_sizes:
        out += ["", "## bare platform calls", "",
                "The platform calls alone that the program's steps make (`snaptext_bench bare`), same run and screens; "
                "median / 95th percentile in milliseconds.", "",
                "| call | " + " | ".join(f"{w}x{h}" for w, h in bare_sizes) + " | what |",
                "|---|" + "---|" * len(bare_sizes) + "---|"]
        for name, what in BARE_ROWS:
            cells = []
            for s in bare_sizes:
                f = figures.get(("bare:" + name, s))
                cells.append(f"{f['median_ms']:.3f} / {f['p95_ms']:.3f}" if f else "")
            if any(cells):
                out.append(f"| {name} | " + " | ".join(cells) + f" | {what} |")
        out += ["", "## program against bare", "",
                "Median of the program's row, the summed medians of the bare calls it must make, and their ratio.", "",
                "| row | screen | program ms | bare ms | program / bare | bare calls |", "|---|---|---|---|---|---|"]
        for row, names in PROGRAM_TO_BARE:
            for s in bare_sizes:
                f = figures.get((row, s))
                bare = bare_sum(figures, names, s)
                if f and bare is not None:
                    out.append(f"| {row} | {s[0]}x{s[1]} | {f['median_ms']:.3f} | {bare:.3f} | "
                               f"{ratio(f['median_ms'], bare)} | {' + '.join(names)} |")
    steps = [e for e in entries if e.get("row", "").startswith("command-step:")]
    if steps:
        out += ["", "## the capture command's steps, one by one", "",
                "| step | screen | median / p95 ms | median / floor | bare ms | step / bare |",
                "|---|---|---|---|---|---|"]
        for e in steps:
            step = e["row"].split(":", 1)[1]
            floor = figures.get(("floor", size_key(e)))
            to_floor = ratio(e["median_ms"], floor["median_ms"]) if floor else ""
            names = STEP_TO_BARE.get(step)
            bare = bare_sum(figures, names, size_key(e)) if names else None
            bare_cells = f"{bare:.3f} | {ratio(e['median_ms'], bare)}" if bare is not None else " | "
            out.append(f"| {step} | {e['w']}x{e['h']} | {e['median_ms']:.3f} / {e['p95_ms']:.3f} | {to_floor} | "
                       f"{bare_cells} |")
    ocr_steps = [e for e in entries if e.get("row") == "ocr-step"]
    peaks = [e for e in entries if e.get("row") == "ocr-peak-memory"]
    if ocr_steps or peaks:
        out += ["", "## the recogniser, step by step (600 x 120 text line)", "",
                "| step | median / p95 |", "|---|---|"]
        for e in ocr_steps:
            out.append(f"| {e['step']} | {figure(e)} |")
        for e in peaks:
            out.append(f"| peak working set of one recognition | {figure(e, 'MB')} |")
    confirm = [e for e in entries if e.get("row") == "confirm-to-text" and "text" in e]
    if confirm:
        notes.append(f"- confirm-to-text appended: {confirm[-1]['text']!r}")
    goals = []
    for row, against, most in ENGINE_GOALS:
        for s in sizes:
            f, g = figures.get((row, s)), figures.get((against, s))
            if f and g and g["median_ms"] > 0:
                r = f["median_ms"] / g["median_ms"]
                goals.append(f"| {row} | {against} | {s[0]}x{s[1]} | {f['median_ms']:.1f} | {g['median_ms']:.1f} | "
                             f"{r:.2f}x | {most}x | {'met' if r <= most else 'missed'} |")
    idle = [e for e in entries if e.get("row") == "engine-idle-memory"]
    if goals or idle:
        out += ["", "## the recogniser's resident engine", "",
                "| row | against | screen | row ms | against ms | ratio | goal | |", "|---|---|---|---|---|---|---|---|"]
        out += goals
        for e in idle:
            if not (e["after_line_mb"] and e["after_screen_mb"]):
                out.append(f"| idle engine's working set | | {e['w']}x{e['h']} | not measured (no engine answered) | | | 120 MB | |")
                continue
            out.append(f"| idle engine's working set | (goal 120 MB) | {e['w']}x{e['h']} | after a line "
                       f"{e['after_line_mb']:.1f} MB | after a screen of text {e['after_screen_mb']:.1f} MB | | 120 MB | "
                       f"{'met' if max(e['after_line_mb'], e['after_screen_mb']) <= 120 else 'missed'} |")
    memory = [e for e in entries if e.get("row") == "memory"]
    if memory:
        out += ["", "## memory (one confirmed capture)", "",
                "| screen | region | working set before | peak during capture | peak growth | frozen screen copy | growth / copy |",
                "|---|---|---|---|---|---|---|"]
        for m in sorted(memory, key=lambda m: (m["w"] * m["h"], m.get("region", ""))):
            growth = m["peak_growth_mb"] / m["frozen_mb"] if m["frozen_mb"] else 0
            out.append(f"| {m['w']}x{m['h']} | {m.get('region', '')} | {m['ws_before_mb']:.1f} MB | {m['peak_mb']:.1f} MB | "
                       f"{m['peak_growth_mb']:.1f} MB | {m['frozen_mb']:.1f} MB | {growth:.2f}x |")
    endurance = [e for e in entries if e.get("row") == "endurance"]
    if endurance:
        out += ["", "## endurance (captures confirmed and cancelled by turns)", "",
                "| after capture | via | host allocator | GDI table entries | GetGuiResources GDI / USER | windows | "
                "GetProcessHandleCount | handles probed | working set |",
                "|---|---|---|---|---|---|---|---|---|"]
        for e in endurance:
            out.append(f"| {e['capture']} | {e['via']} | {e.get('host_allocator', '')} | {e['gdi_table']} | {e['gui_gdi']} / {e['gui_user']} | "
                       f"{e['windows']} | {e['handle_count']} | {e['handles_probed']} | {e['ws_mb']:.1f} MB |")
    if notes:
        out += ["", "Notes:"] + notes
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench/raw.jsonl")
