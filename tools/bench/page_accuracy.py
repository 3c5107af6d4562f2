#!/usr/bin/env python3
"""Measures the recogniser on whole pages made by page_corpus.py.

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
- the wall time of the run and the peak working set the recogniser reports,
  the call recognising in its own process (the resident engine off), so
  that the work and its memory are the call's own;
- s warm: the wall time of a second run of the same page through the
  resident engine, warm (started by the unmeasured first run), and whether
  it printed the same text.

Prints a Markdown table per page and totals by kind.

With --ocr-row RAW.jsonl (make bench's raw lines) it also sets each
1920x1080 page's times against the `ocr` rows of that run (the recogniser
on one 600 x 120 line, called as the program calls it): the call in its
own process against `ocr-in-process`, the warm one against `ocr`.

Usage: page_accuracy.py --corpus DIR --recognizer PATH/Windows.Media.Ocr.Cli.exe
                        [--json OUT.json] [--wineprefix DIR] [--ocr-row RAW.jsonl]
       page_accuracy.py --self-test
"""
import argparse
import collections
import hashlib
import json
import os
import random
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_accuracy import (DEFAULT_PREFIX, as_shown, levenshtein, run_recognizer, squeeze,  # noqa: E402
                          wine_environment)

# A whole page at 3840x2160 may take long before the pipeline reads it in tiles.
PAGE_TIMEOUT_SECONDS = 600
FOUND_AT_MOST = 0.10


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
    return {"lines": len(lines), "found": found, "truth_chars": len(want_all),
            "distance_order": edit_distance(want_all, have_all), "distance_ignored": ignored}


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
    return {"pages": len(rs), "lines": sum(r["lines"] for r in rs), "found": sum(r["found"] for r in rs),
            "truth_chars": chars, "distance_order": sum(r["distance_order"] for r in rs),
            "distance_ignored": sum(r["distance_ignored"] for r in rs),
            "median_seconds": statistics.median(r["seconds"] for r in rs),
            "max_seconds": max(r["seconds"] for r in rs), "max_peak_mb": max(peaks) if peaks else None}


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


def warm(r):
    if r.get("warm_seconds") is None:
        return "-"
    return f"{r['warm_seconds']:.2f}" + ("" if r.get("warm_same", True) else " (other text)")


def report(results, title, note="", single_line_ms=None):
    """The Markdown report: one row per page, totals by kind, the twin pair,
    and with single_line_ms (the `ocr-in-process` and `ocr` rows' medians)
    the 1920x1080 pages' times against them."""
    out = [f"# {title}", ""]
    if note:
        out += [note, ""]
    out += ["| page | kind | lang | text px | lines found | CER reading order | CER order ignored | s | peak MB "
            "| s warm |",
            "|---|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        problem = f" **[{r['problem']}]**" if r.get("problem") else ""
        out.append(f"| {page_label(r)}{problem} | {r['kind']} | {r['language']} | {r['text_px']} "
                   f"| {r['found']}/{r['lines']} | {percent(r['distance_order'], r['truth_chars'])} "
                   f"| {percent(r['distance_ignored'], r['truth_chars'])} | {r['seconds']:.2f} | {mb(r.get('peak_mb'))} "
                   f"| {warm(r)} |")
    groups = collections.defaultdict(list)
    for r in results:
        groups[r["kind"]].append(r)
    out += ["", "| kind | pages | lines found | CER reading order | CER order ignored | median s | max s | max peak MB |",
            "|---|---|---|---|---|---|---|---|"]
    for kind in sorted(groups) + ["all"]:
        t = totals(results if kind == "all" else groups[kind])
        out.append(f"| {'**all**' if kind == 'all' else kind} | {t['pages']} | {t['found']}/{t['lines']} "
                   f"| {percent(t['distance_order'], t['truth_chars'])} "
                   f"| {percent(t['distance_ignored'], t['truth_chars'])} | {t['median_seconds']:.2f} "
                   f"| {t['max_seconds']:.2f} | {mb(t['max_peak_mb'])} |")
    by_file = {r["file"]: r for r in results}
    twins = [(by_file[r["twin_of"]], r) for r in results if r.get("twin_of") in by_file]
    for small, large in twins:
        out += ["", f"Twin pages: {page_label(small)} against {page_label(large)}: CER reading order "
                f"{percent(small['distance_order'], small['truth_chars'])} against "
                f"{percent(large['distance_order'], large['truth_chars'])}, order ignored "
                f"{percent(small['distance_ignored'], small['truth_chars'])} against "
                f"{percent(large['distance_ignored'], large['truth_chars'])}."]
    in_process_ms, warm_ms = single_line_ms or (None, None)
    pages = [r for r in results if (r["width"], r["height"]) == (1920, 1080)]
    if in_process_ms:
        out += ["", f"1920x1080 pages in the call's own process against the `ocr-in-process` row of the same run "
                f"({in_process_ms:.0f} ms for one line): "
                + ", ".join(f"{page_label(r)} ({r['lines']} lines) {1000 * r['seconds'] / in_process_ms:.1f}x"
                            for r in pages) + "."]
    if warm_ms:
        out += ["", f"The same pages warm against the `ocr` row, the engine warm ({warm_ms:.0f} ms for one line): "
                + ", ".join(f"{page_label(r)} {1000 * r['warm_seconds'] / warm_ms:.1f}x"
                            for r in pages if r.get("warm_seconds") is not None) + "."]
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


def measure(args):
    with open(os.path.join(args.corpus, "truth.json"), encoding="utf-8") as f:
        truth = json.load(f)
    if not truth:
        sys.exit(f"{args.corpus}/truth.json lists no pages")
    recognizer = os.path.abspath(args.recognizer)
    with open(recognizer, "rb") as f:
        recognizer_hash = hashlib.sha256(f.read()).hexdigest()
    env = wine_environment(os.path.abspath(args.wineprefix))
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
        warm_got, _, warm_seconds, warm_problem = run_recognizer(recognizer, page, env,
                                                                 timeout=PAGE_TIMEOUT_SECONDS)
        r["warm_seconds"] = None if warm_problem else round(warm_seconds, 3)
        r["warm_same"] = warm_got == got
        results.append(r)
        print(f"[{number}/{len(truth)}] {entry['file']}: {r['found']}/{r['lines']} lines, "
              f"{percent(r['distance_order'], r['truth_chars'])} in order, "
              f"{percent(r['distance_ignored'], r['truth_chars'])} ignoring order, {seconds:.2f} s"
              + (f" ({problem})" if problem else ""), file=sys.stderr)

    note = (f"Recogniser sha256 `{recognizer_hash[:16]}`, corpus `{args.corpus}` ({len(results)} pages). "
            "Lines found: matched by a recognised line with at most 10 % character errors; CER over the truth's "
            "characters, whitespace removed; s: wall time of one run in the call's own process (resident engine "
            "off), Wine already running; peak MB: that process's peak working set; s warm: one run through the "
            "warm resident engine (\"other text\" where it printed something else).")
    single_line_ms = ((ocr_row_ms(args.ocr_row, "ocr-in-process"), ocr_row_ms(args.ocr_row, "ocr"))
                      if args.ocr_row else None)
    print(report(results, "Recogniser on whole pages", note, single_line_ms), end="")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"recognizer_sha256": recognizer_hash, "summary": totals(results), "results": results}, f,
                      ensure_ascii=False, indent=1)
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

DISTANCE_CASES = [("", "", 0), ("", "abc", 3), ("abc", "", 3), ("kitten", "sitting", 3), ("flaw", "lawn", 2),
                  ("abcxyz", "xyzabc", 6), ("中文字", "中字", 1), ("a" * 70, "a" * 69 + "b", 1),
                  ("ab" * 40, "ba" * 40, 2)]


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
    t = parse_timings("noise\ntimings: decode 1.5 load 39.0 recognition 45.2 peak-working-set-mb 103.1\r\n")
    if t.get("peak-working-set-mb") != 103.1 or t.get("decode") != 1.5 or len(t) != 4:
        failures.append(f"parse_timings: {t}")
    if parse_timings("Windows.Media.Ocr.Cli: no such file\r\n"):
        failures.append("parse_timings found a line in output without one")
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    checks = 2 * len(DISTANCE_CASES) + len(SCORE_CASES) + 3
    print(f"self-test: {len(failures)} failed of {checks} checks and 300 random pairs", file=sys.stderr)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", help="directory written by page_corpus.py")
    parser.add_argument("--recognizer", help="host path of Windows.Media.Ocr.Cli.exe")
    parser.add_argument("--json", help="also write every result and the totals here")
    parser.add_argument("--wineprefix", default=DEFAULT_PREFIX,
                        help="Wine prefix to run in (default: %(default)s, kept apart from the project's own)")
    parser.add_argument("--ocr-row", help="make bench's raw.jsonl: set the 1920x1080 pages' times against its "
                                          "`ocr` row")
    parser.add_argument("--self-test", action="store_true", help="check the scoring on hand-made cases")
    args = parser.parse_args()
    if args.self_test:
        sys.exit(self_test())
    if not args.corpus or not args.recognizer:
        parser.error("--corpus and --recognizer are required")
    measure(args)


if __name__ == "__main__":
    main()
