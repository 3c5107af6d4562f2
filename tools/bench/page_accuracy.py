#!/usr/bin/env python3
"""Measures the recogniser on whole pages (page_corpus.py's, real_corpus.py's).

Runs Windows.Media.Ocr.Cli.exe --timings under Wine once per page of
DIR/truth.json (LANG=zh_CN.UTF-8, code page 936, Wine already running: one
unmeasured run comes first) and scores what it prints against the page's
truth as code page 936 can show it (ocr_accuracy.as_shown):

- lines found: a true line is found when some recognised line matches it
  with at most 10 % character errors, whitespace ignored;
- character errors in reading order: Levenshtein distance of the whole text
  against the whole truth, whitespace removed from both, over the truth's
  characters;
- character errors with the order ignored: each true line against its best
  recognised line (or nothing), summed over the true lines, over the truth's
  characters; a row of cells (a table's or a form's) may instead match cell
  by cell, each cell against its best recognised line;
- repeated and lost: in an alignment of the whole text with the whole truth
  (whitespace removed), the extra characters that repeat the truth's
  characters next to where they stand (short runs: a seam that read them
  twice) and the truth's characters that are missing;
- the wall time of the run and the peak working set the recogniser reports,
  the call recognising in its own process (the resident engine off), so
  that the work and its memory are the call's own;
- s warm: the wall time of a second run of the same page through the
  resident engine, warm (started by the unmeasured first run), and whether
  it printed the same text.

With --tesseract, Tesseract 5 (chi_sim+eng, page segmentation 3) reads
every page too, natively, scored the same way and timed.

Prints a Markdown table per page, totals by kind and the goals set for
pages (GOAL_*). With --ocr-row RAW.jsonl (make bench's raw lines) the goals
set the times of pages of 1920x1080 or more against the `ocr` rows of that
run (the recogniser on one 600 x 120 line, called as the program calls it):
the call in its own process against `ocr-in-process`, the warm one and the
twelve-line captures against `ocr`. --densest prints the densest 3840x2160
page of several runs' --json files against a third of the program's time-out.

Usage: page_accuracy.py --corpus DIR --recognizer PATH/Windows.Media.Ocr.Cli.exe [--tesseract]
                        [--json OUT.json] [--wineprefix DIR] [--ocr-row RAW.jsonl]
                        [--cer-goal-per kind|page] [--title TEXT]
       page_accuracy.py --densest RESULTS.json...
       page_accuracy.py --self-test
"""
import argparse
import bisect
import collections
import hashlib
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_accuracy import (DEFAULT_PREFIX, ROOT, as_shown, levenshtein, run_recognizer, squeeze,  # noqa: E402
                          wine_environment)

# A whole page at 3840x2160 may take long before the pipeline reads it in tiles.
PAGE_TIMEOUT_SECONDS = 600
FOUND_AT_MOST = 0.10

# The reference recogniser, native, on the same pictures.
TESSERACT = ["tesseract", "-l", "chi_sim+eng", "--psm", "3"]

# The goals set for whole pages, each against a row of the same make bench
# run: character errors in reading order on every page (or every kind), a
# page of at least 1920x1080 in its own process against the one-line
# `ocr-in-process` row, warm against the warm `ocr` row, a capture of
# twelve lines (a dialog, a terminal) warm against `ocr`, the peak working
# set, and the densest 4K page within a share of the program's time-out.
GOAL_CER = 0.005
GOAL_PAGE_IN_PROCESS = 7.0
GOAL_PAGE_WARM = 12.0
GOAL_CAPTURE_WARM = 2.5
GOAL_PEAK_MB = 150
GOAL_TIMEOUT_SHARE = 1 / 3
# The pages the capture goal is for (real_corpus.py tags them).
TWELVE_LINES = "capture:12-lines"
WHOLE_SCREEN_PIXELS = 1920 * 1080
# Where the program's time-out for the recogniser is set.
RUNNER_HEADER = os.path.join(ROOT, "recognizer", "CommandRunner.h")


def edit_distance(a, b):
    """Levenshtein distance, bit-parallel (Myers 1999, Hyyrö's form for the
    global distance): one pass over b with a's positions as the bits of an
    integer, so a page of a few thousand characters takes milliseconds where
    ocr_accuracy.levenshtein's table takes seconds. Same results."""
    if len(a) < len(b):
        a, b = b, a
    if not b:
        return len(a)
    if not a:
        return len(b)
    m = len(a)
    mask = (1 << m) - 1
    high = 1 << (m - 1)
    peq = {}
    for i, c in enumerate(a):
        peq[c] = peq.get(c, 0) | (1 << i)
    pv, mv, score = mask, 0, m
    for c in b:
        eq = peq.get(c, 0)
        xv = eq | mv
        xh = (((eq & pv) + pv) ^ pv) | eq
        ph = mv | (~(xh | pv) & mask)
        mh = pv & xh
        if ph & high:
            score += 1
        elif mh & high:
            score -= 1
        ph = ((ph << 1) | 1) & mask
        mh = (mh << 1) & mask
        pv = mh | (~(xv | ph) & mask)
        mv = ph & xv
    return score


def true_lines(truth):
    """The truth's lines (blocks' empty lines dropped) as code page 936 shows them."""
    return [as_shown(line) for line in truth.split("\n") if line.strip()]


def best_distance(want, candidates):
    """Distance of want to its nearest candidate; no candidate at all is the
    empty line, so a line never costs more than its own length."""
    best = len(want)
    for have in candidates:
        if abs(len(have) - len(want)) >= best:
            continue
        best = min(best, edit_distance(want, have))
        if best == 0:
            break
    return best


# A stretch between anchors is aligned by the full table when it has at most
# this many cells (about a second of Python); the dense 4K page's 13,000
# characters are first cut at pieces both texts hold once.
ALIGN_CELLS = 400_000
# The lengths of those pieces, tried in turn where a stretch has none.
ANCHOR_LENGTHS = (12, 6, 3)
# Deeper than this the stretches are paired character by character.
ALIGN_DEPTH = 60
# A run of extra characters longer than this is text out of place, not a
# seam reading characters twice (the longest seen at a seam: `-2` in
# `SO-2 -20421`, a table of 14 px text at 1920x1080).
SEAM_RUN = 4


def _table_alignment(a, b):
    """The edit operations taking a to b by the full Levenshtein table, in
    order: "=" and "S" (a character kept or changed), "D" (a's character
    missing from b), "I" (a character of b not in a)."""
    rows = [list(range(len(b) + 1))]
    for i, ca in enumerate(a, 1):
        previous, current = rows[-1], [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        rows.append(current)
    ops = []
    i, j = len(a), len(b)
    while i or j:
        if i and j and rows[i][j] == rows[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            ops.append("=" if a[i - 1] == b[j - 1] else "S")
            i, j = i - 1, j - 1
        elif i and rows[i][j] == rows[i - 1][j] + 1:
            ops.append("D")
            i -= 1
        else:
            ops.append("I")
            j -= 1
    ops.reverse()
    return ops


def _unique_pieces(text, k):
    """{piece: position} for the pieces of length k that occur once in text."""
    seen = {}
    for i in range(len(text) - k + 1):
        piece = text[i:i + k]
        seen[piece] = -1 if piece in seen else i
    return {piece: i for piece, i in seen.items() if i >= 0}


def _anchors(a, b, k):
    """(i, j, length) of stretches equal in a and b, in the order of both:
    the longest chain of pieces that each text holds once, pieces on one
    diagonal that overlap joined."""
    in_b = _unique_pieces(b, k)
    pairs = sorted((i, in_b[piece]) for piece, i in _unique_pieces(a, k).items() if piece in in_b)
    # The longest chain increasing in j (pairs come sorted by i).
    tails, tail_index, before = [], [], [None] * len(pairs)
    for index, (_, j) in enumerate(pairs):
        place = bisect.bisect_left(tails, j)
        if place == len(tails):
            tails.append(j)
            tail_index.append(index)
        else:
            tails[place] = j
            tail_index[place] = index
        before[index] = tail_index[place - 1] if place else None
    chain, index = [], tail_index[-1] if tail_index else None
    while index is not None:
        chain.append(pairs[index])
        index = before[index]
    anchors = []
    for i, j in reversed(chain):
        if anchors:
            ai, aj, length = anchors[-1]
            if i - j == ai - aj and i <= ai + length:
                anchors[-1] = (ai, aj, i + k - ai)
                continue
            if i < ai + length or j < aj + length:
                continue
        anchors.append((i, j, k))
    return anchors


def alignment(a, b, depth=0, lengths=ANCHOR_LENGTHS):
    """Edit operations taking a to b as _table_alignment gives them, for
    texts of any length: long texts are cut at stretches both hold once and
    the pieces between aligned in turn."""
    if len(a) * len(b) <= ALIGN_CELLS:
        return _table_alignment(a, b)
    anchors = []
    while lengths and not anchors:
        anchors = _anchors(a, b, lengths[0]) if depth < ALIGN_DEPTH else []
        if not anchors:
            lengths = lengths[1:]
    if not anchors:
        n = min(len(a), len(b))
        return ["=" if a[x] == b[x] else "S" for x in range(n)] + ["D"] * (len(a) - n) + ["I"] * (len(b) - n)
    ops, i0, j0 = [], 0, 0
    for i, j, length in anchors:
        ops += alignment(a[i0:i], b[j0:j], depth + 1, lengths)
        ops += ["="] * length
        i0, j0 = i + length, j + length
    return ops + alignment(a[i0:], b[j0:], depth + 1, lengths)


def seam_faults(truth, got):
    """(repeated, lost, extra) in the alignment of the whole output with the whole
    truth (whitespace removed, the truth as code page 936 shows it):
    repeated, the output's extra characters, in runs of at most SEAM_RUN,
    that stand in the truth within their run's length plus one of where
    they were put (a seam that reads a character twice: `jjumps`,
    `SO-2 -20421`); lost, the truth's characters the output lacks; extra,
    all the output's characters the truth lacks, repeated or not."""
    a, b = squeeze(as_shown(truth)), squeeze(got)
    repeated = lost = extra = 0
    i = j = 0
    ops = alignment(a, b)
    x = 0
    while x < len(ops):
        if ops[x] == "I":
            run = x
            while x < len(ops) and ops[x] == "I":
                x += 1
            n = x - run
            extra += n
            if n <= SEAM_RUN:
                near = a[max(0, i - n - 1):i + n + 1]
                repeated += sum(1 for c in b[j:j + n] if c in near)
            j += n
            continue
        if ops[x] == "D":
            lost += 1
        else:
            j += 1
        i += 1
        x += 1
    return repeated, lost, extra


def score_page(truth, got):
    """The page's figures for the recogniser's text got (lines joined by
    "\\n" or "\\r\\n") against the truth (page_corpus.py's text)."""
    lines = true_lines(truth)
    recognised = [squeeze(line) for line in got.replace("\r\n", "\n").split("\n")]
    recognised = [line for line in recognised if line]
    found = 0
    ignored = 0
    for line in lines:
        want = squeeze(line)
        whole = best_distance(want, recognised)
        if whole <= FOUND_AT_MOST * len(want):
            found += 1
        cells = [squeeze(c) for c in line.split("\t")]
        cells = [c for c in cells if c]
        if len(cells) > 1:
            whole = min(whole, sum(best_distance(c, recognised) for c in cells))
        ignored += whole
    want_all, have_all = squeeze(as_shown(truth)), squeeze(got)
    repeated, lost, extra = seam_faults(truth, got)
    return {"lines": len(lines), "found": found, "truth_chars": len(want_all),
            "distance_order": edit_distance(want_all, have_all), "distance_ignored": ignored,
            "repeated": repeated, "lost": lost, "extra": extra}


def parse_timings(errors):
    """The --timings line as {step: number}, or {} when there is none."""
    match = re.search(r"^timings: (.*)$", errors, re.MULTILINE)
    if not match:
        return {}
    words = match.group(1).split()
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def percent(distance, chars):
    return f"{100.0 * distance / chars:.1f} %" if chars else "-"


def page_label(r):
    return r["file"][:-4] if r["file"].endswith(".bmp") else r["file"]


def totals(rs):
    chars = sum(r["truth_chars"] for r in rs)
    peaks = [r["peak_mb"] for r in rs if r.get("peak_mb") is not None]
    out = {"pages": len(rs), "lines": sum(r["lines"] for r in rs), "found": sum(r["found"] for r in rs),
           "truth_chars": chars, "distance_order": sum(r["distance_order"] for r in rs),
           "distance_ignored": sum(r["distance_ignored"] for r in rs),
           "repeated": sum(r.get("repeated", 0) for r in rs), "lost": sum(r.get("lost", 0) for r in rs),
           "extra": sum(r.get("extra", 0) for r in rs),
           "median_seconds": statistics.median(r["seconds"] for r in rs),
           "max_seconds": max(r["seconds"] for r in rs), "max_peak_mb": max(peaks) if peaks else None}
    theirs = [r["tesseract"] for r in rs if r.get("tesseract")]
    if theirs:
        out["tesseract"] = {"found": sum(t["found"] for t in theirs), "lines": sum(t["lines"] for t in theirs),
                            "distance_order": sum(t["distance_order"] for t in theirs),
                            "distance_ignored": sum(t["distance_ignored"] for t in theirs),
                            "truth_chars": sum(t["truth_chars"] for t in theirs),
                            "median_seconds": statistics.median(t["seconds"] for t in theirs)}
    return out


def mb(value):
    return f"{value:.0f}" if value is not None else "-"


def ocr_row_ms(raw, row="ocr"):
    """The median of make bench's row (`ocr`, `ocr-in-process`) at
    1920x1080, or None."""
    with open(raw, encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line) if line.strip().startswith("{") else {}
            if entry.get("row") == row and (entry.get("w"), entry.get("h")) == (1920, 1080):
                return entry["median_ms"]
    return None


def runner_timeout_seconds():
    """The program's time-out for the recogniser (kDefaultTimeoutMs), or None."""
    try:
        with open(RUNNER_HEADER, encoding="utf-8") as f:
            found = re.search(r"kDefaultTimeoutMs\s*=\s*(\d+)", f.read())
    except OSError:
        return None
    return int(found.group(1)) / 1000 if found else None


def warm(r):
    if r.get("warm_seconds") is None:
        return "-"
    return (f"{r['warm_seconds']:.2f}" + (" (own process)" if r.get("warm_own_process") else "")
            + ("" if r.get("warm_same", True) else " (other text)"))


def tesseract_cells(t):
    """Tesseract's lines found, CER in reading order (order ignored) and s."""
    if not t:
        return "| | |"
    problem = f" **[{t['problem']}]**" if t.get("problem") else ""
    seconds = f"{t['seconds']:.1f}" if "seconds" in t else f"{t['median_seconds']:.1f} (median)"
    return (f"{t['found']}/{t['lines']}{problem} | {percent(t['distance_order'], t['truth_chars'])} "
            f"({percent(t['distance_ignored'], t['truth_chars'])}) | {seconds}")


def verdict(value, goal):
    return "met" if value <= goal else "missed"


def goals(results, single_line_ms, per):
    """The goals' lines for this corpus (see GOAL_*)."""
    out = []
    faulty = [r for r in results if r.get("repeated") or r.get("lost")]
    out.append(f"- Seams: {sum(r['repeated'] for r in results)} characters repeated and "
               f"{sum(r['lost'] for r in results)} lost (goal none; all extra characters "
               f"{sum(r['extra'] for r in results)}): "
               + (", ".join(f"{page_label(r)} {r['repeated']} repeated ({r['extra']} extra), {r['lost']} lost"
                            for r in faulty)
                  if faulty else "none") + ".")
    if per == "page":
        units = [(page_label(r), [r]) for r in results]
    else:
        groups = collections.defaultdict(list)
        for r in results:
            groups[r["kind"]].append(r)
        units = sorted(groups.items())
    over = [(name, totals(rs)) for name, rs in units]
    over = [(name, t) for name, t in over if t["distance_order"] > GOAL_CER * t["truth_chars"]]
    out.append(f"- Character errors in reading order at most {100 * GOAL_CER:.1f} % on every {per}: "
               + ("met" if not over else "missed on " + ", ".join(
                   f"{name} {percent(t['distance_order'], t['truth_chars'])}" for name, t in over)) + ".")
    in_process_ms, warm_ms = single_line_ms or (None, None)
    screens = [r for r in results if r["width"] * r["height"] >= WHOLE_SCREEN_PIXELS]
    if in_process_ms and screens:
        ratios = [(r, 1000 * r["seconds"] / in_process_ms) for r in screens]
        worst = max(x for _, x in ratios)
        out.append(f"- Pages of 1920x1080 or more in the call's own process against the `ocr-in-process` row "
                   f"({in_process_ms:.0f} ms for one line), at most {GOAL_PAGE_IN_PROCESS:g}x: highest "
                   f"{worst:.1f}x, {verdict(worst, GOAL_PAGE_IN_PROCESS)}; "
                   + ", ".join(f"{page_label(r)} ({r['lines']} lines) {x:.1f}x" for r, x in ratios) + ".")
    if warm_ms:
        ratios = [(r, 1000 * r["warm_seconds"] / warm_ms) for r in screens if r.get("warm_seconds") is not None]
        if ratios:
            worst = max(x for _, x in ratios)
            out.append(f"- The same pages warm against the `ocr` row ({warm_ms:.0f} ms for one line), at most "
                       f"{GOAL_PAGE_WARM:g}x: highest {worst:.1f}x, {verdict(worst, GOAL_PAGE_WARM)}; "
                       + ", ".join(f"{page_label(r)} {x:.1f}x" for r, x in ratios) + ".")
        captures = [(r, 1000 * r["warm_seconds"] / warm_ms) for r in results
                    if TWELVE_LINES in r["tags"] and r.get("warm_seconds") is not None]
        if captures:
            worst = max(x for _, x in captures)
            out.append(f"- Captures of twelve lines warm against the `ocr` row, at most {GOAL_CAPTURE_WARM:g}x: "
                       f"highest {worst:.1f}x, {verdict(worst, GOAL_CAPTURE_WARM)}; "
                       + ", ".join(f"{page_label(r)} {r['warm_seconds']:.2f} s, {x:.1f}x" for r, x in captures)
                       + ".")
    peaks = [r for r in results if r.get("peak_mb") is not None]
    if peaks:
        top = max(peaks, key=lambda r: r["peak_mb"])
        above = [r for r in peaks if r["peak_mb"] > GOAL_PEAK_MB]
        out.append(f"- Peak working set at most {GOAL_PEAK_MB} MB: highest {top['peak_mb']:.0f} MB "
                   f"({page_label(top)}), {verdict(top['peak_mb'], GOAL_PEAK_MB)}"
                   + (f"; above it: {', '.join(page_label(r) for r in above)}" if above else "") + ".")
    out.append("- " + densest_line(results))
    return out


def densest_line(results):
    """The densest 3840x2160 page's time against a share of the program's
    time-out: the slower of its run in its own process and warm."""
    pages = [r for r in results if (r["width"], r["height"]) == (3840, 2160)]
    if not pages:
        return "No 3840x2160 page."
    r = max(pages, key=lambda r: r["truth_chars"])
    timeout = runner_timeout_seconds()
    seconds = max(r["seconds"], r.get("warm_seconds") or 0)
    warm_seconds = "-" if r.get("warm_seconds") is None else f"{r['warm_seconds']:.1f} s"
    line = (f"Densest 3840x2160 page: {page_label(r)} ({r['lines']} lines, {r['truth_chars']} characters), "
            f"{r['seconds']:.1f} s in its own process, {warm_seconds} warm"
            + (" (recognised in the call's own process after the wait for the engine)" if r.get("warm_own_process")
               else ""))
    if timeout:
        limit = GOAL_TIMEOUT_SHARE * timeout
        line += (f", against {limit:.0f} s (a third of the program's {timeout:.0f} s time-out): "
                 f"{verdict(seconds, limit)}")
    return line + "."


def report(results, title, note="", single_line_ms=None, per="kind"):
    """The Markdown report: one row per page (Tesseract's figures beside
    ours where it ran), totals by kind, the twin pair, and the goals, the
    times against single_line_ms (the `ocr-in-process` and `ocr` rows'
    medians); per: "page" or "kind", what the character error goal is for."""
    out = [f"# {title}", ""]
    if note:
        out += [note, ""]
    reference = any(r.get("tesseract") for r in results)
    extra_head = " Tesseract: lines found | Tesseract: CER reading order (order ignored) | Tesseract: s |"
    out += ["| page | kind | lang | text px | lines found | CER reading order | CER order ignored | repeated (all extra) "
            "| lost | s | peak MB | s warm |" + (extra_head if reference else ""),
            "|---|---|---|---|---|---|---|---|---|---|---|---|" + ("---|---|---|" if reference else "")]
    for r in results:
        problem = f" **[{r['problem']}]**" if r.get("problem") else ""
        out.append(f"| {page_label(r)}{problem} | {r['kind']} | {r['language']} | {r['text_px']} "
                   f"| {r['found']}/{r['lines']} | {percent(r['distance_order'], r['truth_chars'])} "
                   f"| {percent(r['distance_ignored'], r['truth_chars'])} | {r['repeated']} ({r['extra']}) "
                   f"| {r['lost']} | {r['seconds']:.2f} | {mb(r.get('peak_mb'))} | {warm(r)} |"
                   + (f" {tesseract_cells(r.get('tesseract'))} |" if reference else ""))
    groups = collections.defaultdict(list)
    for r in results:
        groups[r["kind"]].append(r)
    out += ["", "| kind | pages | lines found | CER reading order | CER order ignored | repeated (all extra) | lost "
            "| median s "
            "| max s | max peak MB |" + (extra_head if reference else ""),
            "|---|---|---|---|---|---|---|---|---|---|" + ("---|---|---|" if reference else "")]
    for kind in sorted(groups) + ["all"]:
        t = totals(results if kind == "all" else groups[kind])
        out.append(f"| {'**all**' if kind == 'all' else kind} | {t['pages']} | {t['found']}/{t['lines']} "
                   f"| {percent(t['distance_order'], t['truth_chars'])} "
                   f"| {percent(t['distance_ignored'], t['truth_chars'])} | {t['repeated']} ({t['extra']}) "
                   f"| {t['lost']} | {t['median_seconds']:.2f} | {t['max_seconds']:.2f} | {mb(t['max_peak_mb'])} |"
                   + (f" {tesseract_cells(t.get('tesseract'))} |" if reference else ""))
    by_file = {r["file"]: r for r in results}
    twins = [(by_file[r["twin_of"]], r) for r in results if r.get("twin_of") in by_file]
    for small, large in twins:
        out += ["", f"Twin pages: {page_label(small)} against {page_label(large)}: CER reading order "
                f"{percent(small['distance_order'], small['truth_chars'])} against "
                f"{percent(large['distance_order'], large['truth_chars'])}, order ignored "
                f"{percent(small['distance_ignored'], small['truth_chars'])} against "
                f"{percent(large['distance_ignored'], large['truth_chars'])}."]
    out += ["", "Goals:", ""] + goals(results, single_line_ms, per)
    problems = [r for r in results if r.get("problem")]
    if problems:
        out += ["", f"{len(problems)} page(s) ended without a normal answer; their text counts as read empty "
                "or as far as it was printed."]
    return "\n".join(out) + "\n"


def result_for(entry, got, seconds, problem=None, peak_mb=None, timings=None):
    r = {key: entry[key] for key in ("file", "kind", "language", "width", "height", "scaling", "text_px", "tags")}
    if entry.get("twin_of"):
        r["twin_of"] = entry["twin_of"]
    r.update(score_page(entry["text"], got))
    r.update({"seconds": round(seconds, 3), "peak_mb": peak_mb, "timings": timings or {}, "problem": problem,
              "got": got})
    return r


def run_tesseract(page):
    """(text, wall seconds, problem or None) of the reference recogniser on the page."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        try:
            run = subprocess.run(["tesseract", page, "-"] + TESSERACT[1:], stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=err, timeout=PAGE_TIMEOUT_SECONDS)
        except FileNotFoundError:
            return "", 0.0, "tesseract is not installed"
        except subprocess.TimeoutExpired:
            return "", time.monotonic() - start, f"no answer within {PAGE_TIMEOUT_SECONDS} s"
        seconds = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        text = out.read().decode("utf-8", "replace")
        message = err.read().decode("utf-8", "replace").strip().splitlines()
    if run.returncode != 0:
        return text, seconds, f"exit code {run.returncode}: {message[-1] if message else ''}"
    return text, seconds, None


def load_average():
    return [round(x, 2) for x in os.getloadavg()]


def measure(args):
    with open(os.path.join(args.corpus, "truth.json"), encoding="utf-8") as f:
        truth = json.load(f)
    if not truth:
        sys.exit(f"{args.corpus}/truth.json lists no pages")
    recognizer = os.path.abspath(args.recognizer)
    with open(recognizer, "rb") as f:
        recognizer_hash = hashlib.sha256(f.read()).hexdigest()
    env = wine_environment(os.path.abspath(args.wineprefix))
    load_before = load_average()
    # Wine already running, as when the program calls the recogniser: a
    # wineserver that outlives each run by a while, and one run unmeasured.
    subprocess.run(["wineserver", "-p10"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    run_recognizer(recognizer, os.path.join(args.corpus, truth[0]["file"]), env, timeout=PAGE_TIMEOUT_SECONDS)

    # The call in its own process: its time and memory are the work's.
    own = dict(env, SNAPTEXT_OCR_ENGINE_IDLE="0")
    results = []
    for number, entry in enumerate(truth, 1):
        page = os.path.join(args.corpus, entry["file"])
        got, errors, seconds, problem = run_recognizer(recognizer, page, own, options=("--timings",),
                                                       timeout=PAGE_TIMEOUT_SECONDS)
        timings = parse_timings(errors)
        r = result_for(entry, got, seconds, problem, timings.get("peak-working-set-mb"), timings)
        warm_got, warm_errors, warm_seconds, warm_problem = run_recognizer(
            recognizer, page, env, options=("--timings",), timeout=PAGE_TIMEOUT_SECONDS)
        r["warm_seconds"] = None if warm_problem else round(warm_seconds, 3)
        r["warm_same"] = warm_got == got
        # A call the engine served loaded no models itself; one that did
        # waited for the engine in vain and recognised in its own process.
        r["warm_own_process"] = parse_timings(warm_errors).get("load", 0) > 0
        if args.tesseract:
            their, their_seconds, their_problem = run_tesseract(page)
            r["tesseract"] = dict(score_page(entry["text"], their), seconds=round(their_seconds, 3),
                                  problem=their_problem, got=their)
        results.append(r)
        print(f"[{number}/{len(truth)}] {entry['file']}: {r['found']}/{r['lines']} lines, "
              f"{percent(r['distance_order'], r['truth_chars'])} in order, "
              f"{percent(r['distance_ignored'], r['truth_chars'])} ignoring order, {seconds:.2f} s"
              + (f" ({problem})" if problem else ""), file=sys.stderr)
    load_after = load_average()

    note = (f"Recogniser sha256 `{recognizer_hash[:16]}`, corpus `{args.corpus}` ({len(results)} pages). "
            "Lines found: matched by a recognised line with at most 10 % character errors; CER over the truth's "
            "characters, whitespace removed; repeated and lost: in the alignment of the whole text with the whole "
            "truth, extra characters that repeat their neighbours in the truth (runs of at most "
            f"{SEAM_RUN}) and missing ones; s: wall time of one run in the call's own process (resident engine "
            "off), Wine already running; peak MB: that process's peak working set; s warm: one run through the "
            "warm resident engine (\"other text\" where it printed something else, \"own process\" where the "
            "engine gave no answer within the call's wait and the call recognised the page itself). "
            f"Load average (1, 5, 15 min) {', '.join(map(str, load_before))} before, "
            f"{', '.join(map(str, load_after))} after.")
    if args.tesseract:
        note += (f" Tesseract: `tesseract PAGE - {' '.join(TESSERACT[1:])}`, native, scored the same way, s its "
                 "wall time.")
    single_line_ms = ((ocr_row_ms(args.ocr_row, "ocr-in-process"), ocr_row_ms(args.ocr_row, "ocr"))
                      if args.ocr_row else None)
    print(report(results, args.title, note, single_line_ms, args.cer_goal_per), end="")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"recognizer_sha256": recognizer_hash, "load_average": [load_before, load_after],
                       "summary": totals(results), "results": results}, f, ensure_ascii=False, indent=1)
            f.write("\n")


# (what the case shows, truth, recogniser's output, lines found, distance in
# reading order, distance with the order ignored, truth characters)
SCORE_CASES = [
    ("read exactly, spaces and line ends aside", "Hello world\n\n你好", "Helloworld\r\n你 好", 2, 0, 0, 12),
    ("two columns glued into one line", "aaaa\nbbbb", "aaaabbbb", 0, 0, 8, 8),
    ("a line missing", "abcde\nfghij", "abcde", 1, 5, 5, 10),
    ("one error in ten characters is found", "abcdefghij", "abcdefghiX", 1, 1, 1, 10),
    ("two errors in ten are not", "abcdefghij", "abcdefghXY", 0, 2, 2, 10),
    ("two errors in twenty are", "abcdefghijklmnopqrst", "abcdefghijklmnopqrXY", 1, 2, 2, 20),
    ("a row's cells on lines of their own", "Name\tAlice", "Name\nAlice", 0, 0, 0, 9),
    ("a row's cells cost what each best line misses", "Name\tAlice", "Nam\nAlice", 0, 1, 1, 9),
    ("lines in the wrong order", "abc\nxyz", "xyz\nabc", 2, 6, 0, 6),
    ("nothing read", "abc\n\ndef", "", 0, 6, 6, 6),
    ("a line that is not there", "abc", "abc\nzzz", 1, 3, 0, 3),
    ("a glued line costs no more than the line itself", "ab", "xxxxxxxxab", 0, 8, 2, 2),
    ("compared as code page 936 shows the truth", "价格 ¥5", "价格￥5", 1, 0, 0, 4),
    ("an empty cell is no cell", "A\t\tB", "A  B", 1, 0, 0, 2),
]

# (what the case shows, truth, recogniser's output, repeated, lost, all extra)
SEAM_CASES = [
    ("a letter read twice where a line was cut", "jumps over 13 lazy dogs", "jjumps over 13 lazy dogs", 1, 0, 1),
    ("two characters of an order number read twice", "SO-20421\t2026-01-07", "SO-2 -20421 2026-01-07", 2, 0, 2),
    ("a date's zero read twice", "2026-01-07", "2026-0 01-07", 1, 0, 1),
    ("a digit lost at a seam", "SO-20452", "SO- 0452", 0, 1, 0),
    ("a letter read as another is neither", "-rw-r--r--", "-rW-r--r--", 0, 0, 0),
    ("an extra character unlike its neighbours is no repeat", "total 64", "total 6Q4", 0, 0, 1),
    ("a line out of place is lost, not repeated", "abcdefghijkl\nxyz", "xyz\nabcdefghijkl", 0, 3, 3),
    ("read exactly", "SO-20421 12,980.75", "SO-20421\t12,980.75", 0, 0, 0),
]

DISTANCE_CASES = [("", "", 0), ("", "abc", 3), ("abc", "", 3), ("kitten", "sitting", 3), ("flaw", "lawn", 2),
                  ("abcxyz", "xyzabc", 6), ("中文字", "中字", 1), ("a" * 70, "a" * 69 + "b", 1),
                  ("ab" * 40, "ba" * 40, 2)]


# Long texts for the alignment cut at anchors: (pool of page_text, a
# character read twice at this position, one lost at that one).
LONG_TEXTS = [("EN", 700, 1900), ("ZH", 300, 1000), ("MIXED", 400, 1200)]
ALIGNMENT_PAIRS = 60


def valid_alignment(ops, a, b):
    """Whether the operations take a to b ("=" only on equal characters)."""
    i = j = 0
    for op in ops:
        if op in "=S":
            if i >= len(a) or j >= len(b) or (a[i] == b[j]) != (op == "="):
                return False
            i, j = i + 1, j + 1
        elif op == "D":
            i += 1
        else:
            j += 1
    return (i, j) == (len(a), len(b))


def alignment_checks(rng):
    """The alignment of long pages against pages with one character read
    twice and one lost, and of random pairs: valid, and as short as the
    distance wherever the whole table is used."""
    import page_text
    failures = []
    for pool, twice, gone in LONG_TEXTS:
        truth = squeeze("".join(getattr(page_text, pool)))
        got = truth[:twice] + truth[twice] + truth[twice:gone] + truth[gone + 1:]
        if seam_faults(truth, got) != (1, 1, 1):
            failures.append(f"{pool} page, one character twice and one lost: {seam_faults(truth, got)}")
    for _ in range(ALIGNMENT_PAIRS):
        a = "".join(rng.choice("ab中c") for _ in range(rng.randrange(0, 1500)))
        b = list(a)
        for _ in range(rng.randrange(0, 40)):
            at = rng.randrange(len(b) + 1)
            b[at:at + rng.randrange(0, 3)] = rng.choice(["", "a", "xy", "中"])
        b = "".join(b)
        ops = alignment(a, b)
        if not valid_alignment(ops, a, b):
            failures.append(f"alignment of {a[:20]!r}... does not take it to {b[:20]!r}...")
        elif len(a) * len(b) <= ALIGN_CELLS and sum(op != "=" for op in ops) != edit_distance(a, b):
            failures.append(f"alignment of {a[:20]!r}... longer than the distance")
    return failures


def self_test():
    """Checks the scoring on hand-made cases; exits non-zero on a failure."""
    failures = []
    for a, b, want in DISTANCE_CASES:
        for x, y in ((a, b), (b, a)):
            got = edit_distance(x, y)
            if got != want:
                failures.append(f"edit_distance({x!r}, {y!r}) = {got}, want {want}")
    # Against the plain table over pairs of many lengths, across 64 bits.
    rng = random.Random(15)
    for _ in range(300):
        a = "".join(rng.choice("ab中c ") for _ in range(rng.randrange(0, 150)))
        b = "".join(rng.choice("ab中c ") for _ in range(rng.randrange(0, 150)))
        if edit_distance(a, b) != levenshtein(a, b):
            failures.append(f"edit_distance({a!r}, {b!r}) = {edit_distance(a, b)}, table {levenshtein(a, b)}")
            break
    for name, truth, got, found, order, ignored, chars in SCORE_CASES:
        s = score_page(truth, got)
        have = (s["found"], s["distance_order"], s["distance_ignored"], s["truth_chars"])
        if have != (found, order, ignored, chars):
            failures.append(f"{name}: (found, order, ignored, chars) = {have}, want {(found, order, ignored, chars)}")
    for name, truth, got, *want in SEAM_CASES:
        have = seam_faults(truth, got)
        if list(have) != want:
            failures.append(f"{name}: (repeated, lost, extra) = {have}, want {tuple(want)}")
    failures += alignment_checks(rng)
    t = parse_timings("noise\ntimings: decode 1.5 load 39.0 recognition 45.2 peak-working-set-mb 103.1\r\n")
    if t.get("peak-working-set-mb") != 103.1 or t.get("decode") != 1.5 or len(t) != 4:
        failures.append(f"parse_timings: {t}")
    if parse_timings("Windows.Media.Ocr.Cli: no such file\r\n"):
        failures.append("parse_timings found a line in output without one")
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    checks = 2 * len(DISTANCE_CASES) + len(SCORE_CASES) + len(SEAM_CASES) + len(LONG_TEXTS) + 3
    print(f"self-test: {len(failures)} failed of {checks} checks, 300 random pairs of distances and "
          f"{ALIGNMENT_PAIRS} of alignments", file=sys.stderr)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", help="directory written by page_corpus.py")
    parser.add_argument("--recognizer", help="host path of Windows.Media.Ocr.Cli.exe")
    parser.add_argument("--json", help="also write every result and the totals here")
    parser.add_argument("--wineprefix", default=DEFAULT_PREFIX,
                        help="Wine prefix to run in (default: %(default)s, kept apart from the project's own)")
    parser.add_argument("--ocr-row", help="make bench's raw.jsonl: set the pages' times against its `ocr` rows")
    parser.add_argument("--tesseract", action="store_true", help="run Tesseract on every page beside ours")
    parser.add_argument("--cer-goal-per", choices=("kind", "page"), default="kind",
                        help="what the character error goal holds for (default: %(default)s)")
    parser.add_argument("--title", default="Recogniser on whole pages", help="the report's heading")
    parser.add_argument("--densest", nargs="+", metavar="JSON",
                        help="only print the densest 3840x2160 page of these results (--json files) against the "
                             "time-out's share")
    parser.add_argument("--self-test", action="store_true", help="check the scoring on hand-made cases")
    args = parser.parse_args()
    if args.self_test:
        sys.exit(self_test())
    if args.densest:
        results = []
        for path in args.densest:
            with open(path, encoding="utf-8") as f:
                results += json.load(f)["results"]
        print(densest_line(results))
        return
    if not args.corpus or not args.recognizer:
        parser.error("--corpus and --recognizer are required")
    measure(args)


if __name__ == "__main__":
    main()
