#!/usr/bin/env python3
"""The demo of make run without a display: one capture driven like a person
would, through the UI-test harness, on the X display scripts/run.sh
prepared (DISPLAY, WINEPREFIX and a running wineserver).

A window of sample text (the probe's text window), SnapText started from a
run directory with the recogniser beside it, the capture button clicked, a
rectangle dragged around the text and double-clicked; the text read back
from the log box is printed, and two screenshots are saved: the overlay with
the selection, and the main window with picture and log. Everything started
here is stopped by its PID at the end."""
import argparse
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "ui"))

import harness  # noqa: E402

LINES = ("Invoice 2026 total 4711", "截图识字")
TEXT_WINDOW = (200, 60, 560, 110)  # left, top, width, height
REGION = (207, 70, 474, 151)       # around both lines, both edges included


def settled_screenshot(ctx, name, crop=None):
    """A screenshot once two in a row agree (the screen has settled)."""
    previous = None
    for _ in range(20):
        path = ctx.screenshot(name)
        if crop:
            left, top, right, bottom = crop
            path = ctx.crop(path, left, top, right - left, bottom - top, name)
        current = path.read_bytes()
        if current == previous:
            break
        previous = current
        time.sleep(0.4)
    return path


def run(ctx):
    harness.show_text_window(ctx, LINES, TEXT_WINDOW)
    harness.start_program(ctx, ctx.run_dir(ocr=True))
    print("demo: SnapText is up; capturing the sample text")
    harness.open_overlay(ctx)
    harness.select_region(ctx, REGION)
    overlay_shot = settled_screenshot(ctx, "overlay-selection")
    harness.confirm_selection(ctx, REGION, "double-click")
    harness.wait_main_back(ctx, 120)
    text = ctx.wait_for(lambda: harness.log_text(ctx), 120, "the recognised text in the log")
    main = ctx.main_window()
    main_shot = settled_screenshot(ctx, "main-window", crop=main["rect"])

    print("demo: recognised text:")
    for line in text.split("\r\n"):
        if line:
            print("    " + line)
    print(f"demo: screenshots: {overlay_shot}")
    print(f"                   {main_shot}")
    expected = "\r\n".join(LINES) + "\r\n"
    if text != expected:
        raise harness.TestFailure(f"the log holds {text!r}, not the sample's text {expected!r}")
    print("demo: the log holds exactly the sample's text")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", type=Path, required=True, help="folder for the screenshots and the run")
    args = parser.parse_args()
    missing = [p for p in (harness.SNAPTEXT_EXE, harness.PROBE_EXE) if not p.is_file()]
    if missing:
        print(f"demo: {', '.join(map(str, missing))} missing (a build with the tests)", file=sys.stderr)
        return 1
    ctx = harness.Context("demo", print, runs=args.out, screenshots=args.out)
    try:
        run(ctx)
        return 0
    except (harness.TestFailure, subprocess.SubprocessError) as error:
        print(f"demo: {error} (Wine output in {ctx.test_dir})", file=sys.stderr)
        return 1
    finally:
        ctx.stop_all()


if __name__ == "__main__":
    sys.exit(main())
