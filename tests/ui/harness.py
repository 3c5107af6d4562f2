"""The UI-test harness: starts SnapText under Wine on the X display that
scripts/test.sh prepared, looks at its windows through the probe, drives it
with xdotool like a person would (the capture button, a region dragged out
on the overlay, confirmed), takes screenshots, and stops everything it
started (by PID) at the end of each test, with the recogniser's resident
engine of every folder the test gave the recogniser (asked to stop through
the recogniser's own --stop-engine, which waits until it is gone). The
wineserver is left alone: the test script owns it. The demo of make run drives the program through it too.

Waiting is always by polling a condition with a generous limit.
"""
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# The build whose program is tested; build/win64 unless told otherwise.
BUILD = Path(os.environ.get("SNAPTEXT_UI_BUILD", str(ROOT / "build" / "win64")))
SNAPTEXT_EXE = BUILD / "SnapText.exe"
PROBE_EXE = BUILD / "tests" / "probe.exe"
OCR_EXE = BUILD / "Windows.Media.Ocr.Cli.exe"
STAGE_OCR = ROOT / "scripts" / "stage-ocr.sh"
WINE_ENV = ROOT / "scripts" / "wine-env.sh"
SCREENSHOTS = ROOT / "build" / "screenshots"
# Scratch run directories and logs, one folder per test.
RUNS = Path(os.environ.get("SNAPTEXT_UI_RUNS", str(ROOT / "build" / "ui-runs")))

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 800

# Window styles the tests look at.
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_CAPTION = 0x00C00000
WS_BORDER = 0x00800000
WS_DLGFRAME = 0x00400000
WS_VSCROLL = 0x00200000
WS_HSCROLL = 0x00100000
WS_SYSMENU = 0x00080000
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_CLIPCHILDREN = 0x02000000
WS_EX_WINDOWEDGE = 0x00000100
WS_EX_CLIENTEDGE = 0x00000200
ES_MULTILINE = 0x0004
ES_AUTOVSCROLL = 0x0040
ES_AUTOHSCROLL = 0x0080
ES_NOHIDESEL = 0x0100
ES_READONLY = 0x0800
ES_WANTRETURN = 0x1000
BS_TYPEMASK = 0x000F
BS_GROUPBOX = 0x0007
BS_AUTOCHECKBOX = 0x0003
BS_PUSHBUTTON = 0x0000
BS_MULTILINE = 0x2000

WM_CLOSE = 0x0010
WM_KEYDOWN = 0x0100


# The locale SnapText runs under when a test names none: the test run's own,
# else the Chinese one the program is written for.
PROGRAM_LANG = os.environ.get("LANG") or "zh_CN.UTF-8"
# The LANG of the last Wine process the tests started; the prefix's font
# links were imported under it (see Context.wine_environment). The prefix
# outlives each test, so this does too.
_wine_lang = None


class TestFailure(AssertionError):
    pass


def ocr_file_names():
    """The names of the recogniser's files that a run directory gets (the
    tool first), as scripts/stage-ocr.sh stages them."""
    out = subprocess.run(["bash", str(STAGE_OCR), "--list", str(BUILD)], check=True, timeout=60,
                         stdout=subprocess.PIPE).stdout.decode()
    return out.split()


def windows_path(path):
    """A host path as Wine's Z: drive spells it."""
    return "Z:" + str(path).replace("/", "\\")


def check(condition, message):
    if not condition:
        raise TestFailure(message)


class Context:
    """What a UI test gets: scratch run directories, the program, the probe,
    the pointer and keyboard, screenshots."""

    def __init__(self, test_name, log, runs=RUNS, screenshots=SCREENSHOTS):
        self.test_name = test_name
        self.log = log  # print-like, for the runner's output
        self.processes = []
        self.log_files = []
        # Folders whose recogniser this test ran (directly or through the
        # program): each may have left a resident engine.
        self.recogniser_folders = []
        self.run_count = 0
        self.test_dir = Path(runs) / test_name.replace(".", "-")
        self.screenshots = Path(screenshots)
        if self.test_dir.exists():
            shutil.rmtree(self.test_dir, ignore_errors=True)
        self.test_dir.mkdir(parents=True, exist_ok=True)
        self.screenshots.mkdir(parents=True, exist_ok=True)

    # --- program --------------------------------------------------------------

    def run_dir(self, extra_files=(), name=None, ocr=False):
        """A fresh directory holding a copy of SnapText.exe, the recogniser
        and its engine when ocr is true, and the extra files asked for (paths,
        or (source, name-in-run-dir) pairs)."""
        self.run_count += 1
        directory = self.test_dir / (name or f"run{self.run_count}")
        directory.mkdir(parents=True, exist_ok=True)
        shutil.copy2(SNAPTEXT_EXE, directory / "SnapText.exe")
        if ocr:
            subprocess.run(["bash", str(STAGE_OCR), str(BUILD), str(directory)], check=True, timeout=120)
            self.recogniser_folders.append(directory)
        for item in extra_files:
            source, target = (item if isinstance(item, tuple) else (item, Path(item).name))
            shutil.copy2(source, directory / target)
        return directory

    def start_app(self, run_dir, env=None, exe="SnapText.exe", args=()):
        """Starts the program (or another Windows executable: exe) under Wine
        from run_dir; Wine's output goes to a log file of this test. SnapText
        runs under PROGRAM_LANG unless env names a LANG; other executables
        under the LANG of the last Wine process. Returns the Popen."""
        changes = dict(env or {})
        if exe == "SnapText.exe":
            changes.setdefault("LANG", PROGRAM_LANG)
        environment = self.wine_environment(**changes)
        log_path = self.test_dir / f"wine-{len(self.processes) + 1}.log"
        log_file = open(log_path, "wb")
        self.log_files.append(log_file)
        process = subprocess.Popen(["wine", exe, *args], cwd=str(run_dir), env=environment,
                                   stdin=subprocess.DEVNULL, stdout=log_file, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def wine_environment(self, **changes):
        """The environment for a Wine process about to start: the test run's,
        with the changes, LANG defaulting to the LANG of the last Wine
        process (so a probe or a helper window does not switch the code
        page). LANG alone decides the locale: the other locale variables are
        dropped.

        Wine: the first process started under another ANSI code page (another
        LANG) rewrites the prefix's font links with its own defaults, which
        name fonts this prefix lacks, and later programs under that code page
        draw Chinese captions as boxes. So before a start under another LANG
        than the last one, the links are imported again under the new LANG
        (scripts/wine-env.sh); every Wine start of the tests must take its
        environment from here for that to hold."""
        global _wine_lang
        environment = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE")}
        environment["LANG"] = _wine_lang or PROGRAM_LANG
        environment.update(changes)
        if environment["LANG"] != _wine_lang:
            subprocess.run(["bash", "-c", 'source "$1" && snaptext_font_links', "bash", str(WINE_ENV)],
                           env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
            _wine_lang = environment["LANG"]
        return environment

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        self.processes = []
        for folder in self.recogniser_folders:
            self.stop_engine(folder)
        self.recogniser_folders = []
        for f in self.log_files:
            f.close()
        self.log_files = []

    def stop_engine(self, folder):
        """Ends the recogniser's resident engine of that folder, if one runs,
        and waits until it has gone (its output away from any pipe)."""
        tool = Path(folder) / "Windows.Media.Ocr.Cli.exe"
        if tool.exists():
            subprocess.run(["wine", str(tool), "--stop-engine"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    # --- waiting --------------------------------------------------------------

    def wait_for(self, predicate, timeout=60, what="condition", interval=0.25):
        """Polls predicate until it returns something truthy; returns that."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            try:
                value = predicate()
                if value:
                    return value
            except TestFailure as error:
                last_error = error
            if time.monotonic() > deadline:
                detail = f" (last: {last_error})" if last_error else ""
                raise TestFailure(f"timed out after {timeout} s waiting for {what}{detail}")
            time.sleep(interval)

    # --- probe ----------------------------------------------------------------

    def probe(self, *args, timeout=60, attempts=3):
        """Runs the probe under Wine; its JSON output, parsed.

        Wine: now and then a process fails while it is being loaded (its
        loader could not reserve its address range) and ends at once,
        having printed nothing. The probe only looks or does what is
        harmless to do twice, so such a start is tried again; Wine's own
        output of every start goes to a log file of this test."""
        text = ""
        for attempt in range(1, attempts + 1):
            with open(self.test_dir / "probe-wine.log", "ab") as wine_log:
                if attempt > 1:
                    wine_log.write(f"== probe {' '.join(map(str, args))}: started again\n".encode())
                    wine_log.flush()
                result = subprocess.run(["wine", str(PROBE_EXE), *[str(a) for a in args]],
                                        env=self.wine_environment(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=wine_log, timeout=timeout)
            text = result.stdout.decode("utf-8", "replace").strip()
            for line in reversed(text.splitlines()):
                line = line.strip()
                if line.startswith(("{", "[", '"')):
                    return json.loads(line)
            if text:
                break  # it ran and printed something else: not a failed start
            time.sleep(0.5)
        raise TestFailure(f"probe {' '.join(map(str, args))} printed nothing usable: {text!r} "
                          f"(Wine's output: {self.test_dir / 'probe-wine.log'})")

    def tree(self):
        return self.probe("tree")

    def main_window(self, tree=None):
        """MainWindow: the visible top-level SnapText form, or None."""
        for window in (tree if tree is not None else self.tree()):
            if window["class"] == "SnapTextForm" and window["visible"]:
                return window
        return None

    def wait_main_window(self, timeout=90):
        return self.wait_for(self.main_window, timeout, "MainWindow to show")

    def wait_exit(self, process, timeout=60, what="the program to end"):
        self.wait_for(lambda: process.poll() is not None, timeout, what)
        return process.returncode

    @staticmethod
    def descendants(window):
        for child in window.get("children", []):
            yield child
            yield from Context.descendants(child)

    def find(self, window, class_name=None, text=None):
        """The first descendant with that class (case-insensitive) and text."""
        for child in self.descendants(window):
            if class_name and child["class"].lower() != class_name.lower():
                continue
            if text is not None and child["text"] != text:
                continue
            return child
        return None

    # --- pointer and keyboard -------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def move(self, x, y):
        self.xdotool("mousemove", "--sync", int(x), int(y))

    def click(self, x, y, button=1, repeat=1):
        self.move(x, y)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def click_centre(self, window, button=1):
        left, top, right, bottom = window["rect"]
        self.click((left + right) // 2, (top + bottom) // 2, button)

    def drag(self, x0, y0, x1, y1, steps=10, button=1):
        self.move(x0, y0)
        self.xdotool("mousedown", button)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.xdotool("mouseup", button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", 60, text)

    # --- pictures -------------------------------------------------------------

    def screenshot(self, name):
        path = self.screenshots / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], check=True, timeout=60)
        return path

    def crop(self, source, left, top, width, height, name):
        path = self.screenshots / f"{name}.png"
        subprocess.run(["convert", str(source), "-crop", f"{width}x{height}+{left}+{top}", "+repage", str(path)],
                       check=True, timeout=60)
        return path

    def pixel(self, image, x, y):
        """(r, g, b) of one pixel of a screenshot."""
        out = subprocess.run(["convert", str(image), "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                              f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:"],
                             check=True, timeout=60, stdout=subprocess.PIPE).stdout.decode()
        return tuple(int(v) for v in out.strip().split(","))

    def ocr(self, image, left, top, width, height):
        """The text the program's own recogniser reads in a region of a
        screenshot, spaces and line breaks removed. It runs under the Chinese
        locale, whose code page spells Chinese, whatever the test's LANG is;
        its output goes to a file (a pipe would wait for Wine's lingering
        server)."""
        region = self.test_dir / "ocr-region.bmp"
        # TrueColor: a region of few colours would otherwise be written with
        # a palette, which the recogniser does not read.
        subprocess.run(["convert", str(image), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                        "-type", "TrueColor", f"BMP3:{region}"], check=True, timeout=60)
        environment = self.wine_environment(LANG="zh_CN.UTF-8")
        output = self.test_dir / "ocr-output.txt"
        errors = self.test_dir / "ocr-errors.txt"
        if OCR_EXE.parent not in self.recogniser_folders:
            self.recogniser_folders.append(OCR_EXE.parent)
        with open(output, "wb") as out, open(errors, "wb") as err:
            done = subprocess.run(["wine", str(OCR_EXE), windows_path(region)], env=environment,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120)
        if done.returncode != 0:
            message = errors.read_bytes().decode("gbk", "replace").strip()
            raise TestFailure(f"the recogniser failed (exit code {done.returncode}): {message}")
        return "".join(output.read_bytes().decode("gbk", "replace").split())

    def count_dark_pixels(self, image, left, top, width, height, threshold=0.4):
        """How many pixels of a region are darker than threshold (0..1): text
        drawn in black shows as dark pixels; empty boxes of a missing glyph
        make a few thin lines only."""
        out = subprocess.run(["convert", str(image), "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                              "-colorspace", "Gray", "-threshold", f"{int(threshold * 100)}%", "-negate",
                              "-format", "%[fx:int(mean*w*h+0.5)]", "info:"],
                             check=True, timeout=60, stdout=subprocess.PIPE).stdout.decode()
        return int(out.strip())


class Picture:
    """RGB pixels of an image file (a screenshot)."""

    def __init__(self, path):
        info = subprocess.run(["convert", str(path), "-format", "%w %h", "info:"], check=True, timeout=60,
                              stdout=subprocess.PIPE).stdout.decode().split()
        self.width, self.height = int(info[0]), int(info[1])
        self.data = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], check=True, timeout=60,
                                   stdout=subprocess.PIPE).stdout

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count(self, left, top, right, bottom, predicate):
        """Pixels of the rectangle (both edges included) that satisfy predicate."""
        return sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1)
                   if predicate(self.at(x, y)))


def find_overlay(ctx, tree=None):
    """The capture overlay: a visible form covering the whole screen, or None."""
    for window in (tree if tree is not None else ctx.tree()):
        if (window["class"] == "SnapTextForm" and window["visible"]
                and window["rect"] == [0, 0, SCREEN_WIDTH, SCREEN_HEIGHT]):
            return window
    return None


def click_capture_and_wait_for_panel(ctx):
    """Clicks the capture button of MainWindow and waits until the overlay
    shows with its info panel slid in (top 10); the overlay's tree node."""
    main = ctx.main_window()
    check(main is not None, "MainWindow is not showing")
    button = ctx.find(main, "Button", "截屏(F10)")
    check(button is not None, "no capture button")
    ctx.click_centre(button)

    def slid_in():
        overlay = find_overlay(ctx)
        return overlay if overlay and overlay["children"] and overlay["children"][0]["rect"][1] == 10 else None

    return ctx.wait_for(slid_in, 60, "the overlay with its panel slid in")


def pointer_at(ctx):
    out = subprocess.run(["xdotool", "getmouselocation"], check=True, timeout=30,
                         stdout=subprocess.PIPE).stdout.decode()
    fields = dict(item.split(":") for item in out.split() if ":" in item)
    return int(fields["x"]), int(fields["y"])


def goto(ctx, x, y):
    """Moves the pointer; `xdotool mousemove --sync` to where the pointer
    already is would wait for a motion that never comes."""
    if pointer_at(ctx) != (x, y):
        ctx.move(x, y)


# --- driving a capture ---------------------------------------------------------


def show_probe_window(ctx, command, class_name, where, *args):
    """One of the probe's borderless windows at where (x, y, w, h); returns
    once it shows there and two screenshots of it agree (it is painted). It
    stays until the test's processes are stopped."""
    x, y, w, h = where
    ctx.start_app(ctx.test_dir, exe=str(PROBE_EXE), args=[str(a) for a in (command, x, y, w, h, *args)])

    def shown():
        for window in ctx.probe("tree", "--all"):
            if window["class"] == class_name and window["rect"] == [x, y, x + w, y + h]:
                return window
        return None

    ctx.wait_for(shown, 60, f"the probe's {command}")
    previous = None
    for _ in range(20):
        shot = ctx.screenshot(f"capture-{command}")
        region = ctx.crop(shot, x, y, w, h, f"capture-{command}-region").read_bytes()
        if region == previous:
            break
        previous = region
        time.sleep(0.3)


def show_text_window(ctx, lines, where):
    """The probe's topmost white window with the lines in large black text."""
    show_probe_window(ctx, "text-window", "SnapTextProbeText", where, *lines)


def show_picture_window(ctx, path, where):
    """The probe's window showing a BMP file (24 or 32 bits) at its natural
    size. Not topmost: a program started after it comes up above it."""
    show_probe_window(ctx, "picture-window", "SnapTextProbePicture", where, windows_path(path))


def start_program(ctx, run_dir, lang="zh_CN.UTF-8"):
    """Starts SnapText from run_dir with an empty clipboard and waits for
    MainWindow."""
    ctx.probe("set-clipboard-empty")
    process = ctx.start_app(run_dir, env={"LANG": lang})
    ctx.wait_main_window()
    return process


def log_text(ctx, main=None):
    main = main or ctx.main_window()
    check(main is not None, "MainWindow is not showing")
    log = ctx.find(main, "Edit")
    check(log is not None, "no log box")
    return log["text"]


def give_keyboard_to_window_at(ctx, x, y):
    """Wine: with no window manager the X input focus stays where it was
    (here, on the probe's text window) when SnapText activates a window, so
    keys would go astray. Hands it to the X window at (x, y), as a window
    manager would to the active window."""
    goto(ctx, x, y)
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True, timeout=30,
                         stdout=subprocess.PIPE).stdout.decode()
    fields = dict(line.split("=", 1) for line in out.split() if "=" in line)
    ctx.xdotool("windowfocus", "--sync", fields["WINDOW"])


def open_overlay(ctx):
    """Clicks the capture button and waits until the info panel has slid in."""
    overlay = click_capture_and_wait_for_panel(ctx)
    give_keyboard_to_window_at(ctx, SCREEN_WIDTH - 10, SCREEN_HEIGHT - 10)
    return overlay


def wait_main_back(ctx, timeout=60):
    main = ctx.wait_for(lambda: find_overlay(ctx) is None and ctx.main_window(), timeout,
                        "the overlay to close and MainWindow to show again")
    left, top, right, bottom = main["rect"]
    give_keyboard_to_window_at(ctx, (left + right) // 2, bottom - 5)
    return main


def select_region(ctx, region):
    """Drags from the region's top-left to its bottom-right corner; the
    panel steps aside first when it is under the starting point."""
    left, top, right, bottom = region
    goto(ctx, left, top)

    def clear():
        overlay = find_overlay(ctx)
        check(overlay is not None, "the overlay is not open")
        pl, pt, pr, pb = overlay["children"][0]["rect"]
        return not (pl <= left < pr and pt <= top < pb)

    ctx.wait_for(clear, 30, "the panel to step away from the starting point")
    ctx.xdotool("mousedown", 1)
    steps = 10
    for i in range(1, steps + 1):
        goto(ctx, left + (right - left) * i // steps, top + (bottom - top) * i // steps)
    ctx.xdotool("mouseup", 1)


def capture(ctx, region, confirm="double-click", timeout=60):
    """One run of the capture button: the region dragged out and confirmed
    (a double-click inside it or Enter), or the overlay closed with Esc
    (region None). Returns MainWindow once it shows again."""
    open_overlay(ctx)
    if region is None:
        goto(ctx, 640, 400)
        ctx.key("Escape")
    else:
        select_region(ctx, region)
        confirm_selection(ctx, region, confirm)
    return wait_main_back(ctx, timeout)


def confirm_selection(ctx, region, how="double-click"):
    """Confirms the selected region: a double-click inside it, or Enter."""
    if how == "double-click":
        left, top, right, bottom = region
        goto(ctx, (left + right) // 2, (top + bottom) // 2)
        ctx.xdotool("click", "--repeat", 2, "--delay", 80, 1)
    else:
        ctx.key("Return")
