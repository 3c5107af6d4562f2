#!/usr/bin/env python3
"""Measures the recogniser's accuracy on a corpus made by ocr_corpus.py.

Runs Windows.Media.Ocr.Cli.exe under Wine on every picture of DIR/truth.json
(one at a time, LANG=zh_CN.UTF-8, so its ANSI output is code page 936) and
compares what it prints with the truth as code page 936 can show it (see
as_shown), whitespace removed from both:
character error rate = Levenshtein distance / truth characters, and exact =
equal. Prints a Markdown report: overall figures, a breakdown by tag, the
pictures not read exactly, and the median wall time per picture.

Usage: ocr_accuracy.py --corpus DIR --recognizer PATH/Windows.Media.Ocr.Cli.exe
                       [--json OUT.json] [--wineprefix DIR]
"""
import argparse
import codecs
import collections
import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_PREFIX = os.path.join(ROOT, "build", "wine-ocrbench")
TIMEOUT_SECONDS = 120


def wine_environment(prefix):
    """The environment scripts/wine-env.sh sets up for the given prefix, with
    the prefix made ready (the first time takes a while)."""
    script = ('export SNAPTEXT_WINEPREFIX="$1"; . "$2"; snaptext_prefix >&2; env -0')
    env = subprocess.run(["bash", "-c", script, "bash", prefix, os.path.join(ROOT, "scripts", "wine-env.sh")],
                         check=True, stdout=subprocess.PIPE).stdout
    env = dict(entry.split("=", 1) for entry in env.decode("utf-8", "surrogateescape").split("\0") if "=" in entry)
    # The code page follows the locale: LANG decides it only when nothing overrides it.
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)
    env["LANG"] = "zh_CN.UTF-8"
    return env


def windows_path(path):
    """A host path as Wine's drive Z: sees it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def _cp936_extra(error):
    """Windows' code page 936 is GBK plus one byte: 0x80 is the euro sign,
    which Python's gbk codec does not know. Anything else undecodable
    becomes U+FFFD."""
    bad = error.object[error.start:error.end]
    if bad[:1] == b"\x80":
        return "\u20ac", error.start + 1
    return "\ufffd", error.end


codecs.register_error("cp936-extra", _cp936_extra)


def decode_ansi(data):
    """The recogniser's output in the ANSI code page of LANG=zh_CN.UTF-8."""
    return data.decode("gbk", errors="cp936-extra")


# What code page 936 makes of characters GBK lacks, as Windows' (and Wine's)
# conversion writes them: the yen sign becomes the full-width yen, the euro
# sign is the extra byte 0x80; anything else without a best fit becomes "?".
CP936_BEST_FIT = {"\u00a5": "\uffe5", "\u20ac": "\u20ac"}


def as_shown(text):
    """The truth as the recogniser's output in code page 936 can show it at
    best: its characters that the code page cannot spell are compared as
    what the code page makes of them."""
    shown = []
    for c in text:
        try:
            c.encode("gbk")
            shown.append(c)
        except UnicodeEncodeError:
            shown.append(CP936_BEST_FIT.get(c, "?"))
    return "".join(shown)


def squeeze(text):
    return "".join(text.split())


def levenshtein(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def run_recognizer(recognizer, picture, env, options=(), timeout=TIMEOUT_SECONDS):
    """(text, standard error, wall seconds, problem or None) for one run on
    one picture, options placed before the picture's path.

    The output goes to files, not pipes: the first Wine program of a session
    starts wineserver, which inherits the descriptors and keeps them open for
    a few seconds after the program ends, so reading a pipe to its end would
    time wineserver's lingering, not the recogniser."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        try:
            run = subprocess.run(["wine", recognizer, *options, windows_path(picture)], env=env,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "", "", time.monotonic() - start, f"no answer within {timeout} s"
        seconds = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        text = decode_ansi(out.read()).replace("\r\n", "\n")
        errors = decode_ansi(err.read())
    if run.returncode != 0:
        message = errors.strip().splitlines()
        return text, errors, seconds, f"exit code {run.returncode}: {message[-1] if message else ''}"
    return text, errors, seconds, None


def recognise(recognizer, picture, env):
    """(text, wall seconds, problem or None) for one picture."""
    text, _, seconds, problem = run_recognizer(recognizer, picture, env)
    return text, seconds, problem


def cell(text):
    """Text for one Markdown table cell: lines shown as ⏎, bars escaped."""
    return text.strip("\n").replace("|", "\\|").replace("\n", " ⏎ ") or "(nothing)"


def percent(distance, chars):
    return f"{100.0 * distance / chars:.1f}%" if chars else "-"


def report(results, recognizer_hash, corpus):
    total_distance = sum(r["distance"] for r in results)
    total_chars = sum(r["truth_chars"] for r in results)
    exact = sum(r["exact"] for r in results)
    times = [r["seconds"] for r in results]
    out = ["# Recogniser accuracy", "",
           f"Recogniser sha256 `{recognizer_hash[:16]}`, corpus `{corpus}` ({len(results)} pictures). "
           "CER = Levenshtein distance / truth characters, whitespace removed from both.", "",
           "| pictures | truth chars | CER | exact | median s / picture | max s |",
           "|---|---|---|---|---|---|",
           f"| {len(results)} | {total_chars} | {percent(total_distance, total_chars)} | {exact}/{len(results)} "
           f"| {statistics.median(times):.2f} | {max(times):.2f} |", ""]

    groups = collections.defaultdict(list)
    for r in results:
        for tag in r["tags"]:
            groups[tag].append(r)
    out += ["## By tag", "", "| tag | pictures | truth chars | CER | exact |", "|---|---|---|---|---|"]
    for tag in sorted(groups):
        rs = groups[tag]
        out.append(f"| {tag} | {len(rs)} | {sum(r['truth_chars'] for r in rs)} "
                   f"| {percent(sum(r['distance'] for r in rs), sum(r['truth_chars'] for r in rs))} "
                   f"| {sum(r['exact'] for r in rs)}/{len(rs)} |")

    wrong = [r for r in results if not r["exact"]]
    out += ["", f"## Not exact ({len(wrong)})", "", "| picture | CER | truth | got |", "|---|---|---|---|"]
    for r in wrong:
        got = cell(r["got"]) + (f" **[{r['problem']}]**" if r["problem"] else "")
        out.append(f"| {r['file']} | {percent(r['distance'], r['truth_chars'])} | {cell(r['truth'])} | {got} |")
    problems = [r for r in results if r["problem"]]
    if problems:
        out += ["", f"{len(problems)} picture(s) ended without a normal answer; their text counts as read empty "
                "or as far as it was printed."]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", required=True, help="directory written by ocr_corpus.py")
    parser.add_argument("--recognizer", required=True, help="host path of Windows.Media.Ocr.Cli.exe")
    parser.add_argument("--json", help="also write every result and the totals here")
    parser.add_argument("--wineprefix", default=DEFAULT_PREFIX,
                        help="Wine prefix to run in (default: %(default)s, kept apart from the project's own)")
    args = parser.parse_args()

    with open(os.path.join(args.corpus, "truth.json"), encoding="utf-8") as f:
        truth = json.load(f)
    if not truth:
        sys.exit(f"{args.corpus}/truth.json lists no pictures")
    with open(args.recognizer, "rb") as f:
        recognizer_hash = hashlib.sha256(f.read()).hexdigest()
    env = wine_environment(os.path.abspath(args.wineprefix))

    results = []
    for number, entry in enumerate(truth, 1):
        got, seconds, problem = recognise(os.path.abspath(args.recognizer),
                                          os.path.join(args.corpus, entry["file"]), env)
        want, have = squeeze(as_shown(entry["text"])), squeeze(got)
        distance = levenshtein(want, have)
        results.append({"file": entry["file"], "tags": entry["tags"], "truth": entry["text"], "got": got,
                        "truth_chars": len(want), "distance": distance, "exact": want == have,
                        "seconds": round(seconds, 3), "problem": problem})
        print(f"[{number}/{len(truth)}] {entry['file']}: {percent(distance, len(want))} in {seconds:.2f} s"
              + (f" ({problem})" if problem else ""), file=sys.stderr)

    text = report(results, recognizer_hash, args.corpus)
    print(text, end="")
    if args.json:
        total_chars = sum(r["truth_chars"] for r in results)
        summary = {"recognizer_sha256": recognizer_hash, "pictures": len(results), "truth_chars": total_chars,
                   "distance": sum(r["distance"] for r in results),
                   "cer": sum(r["distance"] for r in results) / total_chars if total_chars else None,
                   "exact": sum(r["exact"] for r in results),
                   "median_seconds": statistics.median(r["seconds"] for r in results)}
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"summary": summary, "results": results}, f, ensure_ascii=False, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
