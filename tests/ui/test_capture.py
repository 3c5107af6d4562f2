"""The capture-and-recognise command from end to end: the capture button,
a region chosen on the overlay with xdotool, the picture box, the image file
"识别图片.jpg" in the run directory and the recogniser's text in the log.

The screen shows a window of known text (the probe's text-window), or a
page in two columns that fills it (the probe's picture-window); the real
recogniser and its engine are copied into the scratch run directory where a
test wants text back. The image file is compared byte for byte with
the program's BMP layout and pixel for pixel with a screenshot taken before
the capture.
"""
import os
import struct
import subprocess
import time
from pathlib import Path

from harness import (BUILD, PROBE_EXE, SCREEN_HEIGHT, SCREEN_WIDTH, Picture, capture, check, find_overlay,
                     log_text, ocr_file_names, open_overlay, select_region, show_picture_window, show_text_window,
                     start_program, windows_path)

W, H = SCREEN_WIDTH, SCREEN_HEIGHT
IMAGE_NAME = "识别图片.jpg"

ENGLISH = "Invoice 2026 total 4711"
CHINESE = "截图识字"
# The text window, and the regions around its lines (both edges included).
TEXT_WINDOW = (200, 40, 560, 110)
BOTH_LINES = (207, 50, 474, 131)
ENGLISH_LINE = (207, 50, 474, 91)

# The recogniser is given a minute by the command runner.
RECOGNIZER_TIME_LIMIT_S = 60
# A stand-in recogniser that records the path it gets and prints what
# identifies the file it read (tests/probe/recorder.cpp).
RECORDER = BUILD / "tests" / "recorder" / "Windows.Media.Ocr.Cli.exe"
RECORDER_CALLS = "recognizer-calls.txt"

# The log's lines for a capture that was not recognised.
NOT_SAVED = "无法保存图片 "
PATH_TOO_LONG = "图片路径超过 259 个字符，无法识别："
TIMED_OUT = f"识别程序运行超过 {RECOGNIZER_TIME_LIMIT_S} 秒未结束，已被终止\r\n"
SYSTEM_ERROR = "系统错误 "


# --- pictures --------------------------------------------------------------------


class SavedImage:
    """The image file as the program writes it: BMP file header, 44-byte
    info block, 32-bit rows bottom-up from offset 58."""

    def __init__(self, path):
        self.bytes = Path(path).read_bytes()
        data = self.bytes
        check(len(data) >= 58, f"{path}: only {len(data)} bytes")
        check(data[:2] == b"BM", f"{path}: starts with {data[:2]!r}")
        file_size, = struct.unpack_from("<I", data, 2)
        off_bits, info_size = struct.unpack_from("<II", data, 10)
        self.width, self.height, planes, bits = struct.unpack_from("<iiHH", data, 18)
        check(file_size == len(data), f"bfSize {file_size}, file {len(data)} bytes")
        check((off_bits, info_size) == (58, 44), f"bfOffBits {off_bits}, biSize {info_size}")
        check(planes == 1 and bits == 32, f"planes {planes}, bits {bits}")
        check(self.width > 0 and self.height > 0, f"size {self.width} x {self.height} (bottom-up rows expected)")
        check(len(data) == 58 + self.width * self.height * 4,
              f"{len(data)} bytes for {self.width} x {self.height} at 32 bits")

    def at(self, x, y):
        i = 58 + ((self.height - 1 - y) * self.width + x) * 4
        b, g, r = self.bytes[i:i + 3]
        return (r, g, b)


def expect_image_is_region(image, region, before):
    left, top, right, bottom = region
    size = (right - left + 1, bottom - top + 1)
    check((image.width, image.height) == size, f"image {image.width} x {image.height}, expected {size}")
    wrong = [(x, y) for y in range(image.height) for x in range(image.width)
             if image.at(x, y) != before.at(left + x, top + y)]
    check(not wrong, f"{len(wrong)} pixels differ from the screen before the capture, first at {wrong[:3]}")


def expect_picture_box_shows(ctx, image, name):
    """The picture box shows the image at its natural size, centred in its
    client area (display mode 2): some placement near the centre matches
    every pixel. Leaves a crop of the main window for a person to look at."""
    main = ctx.main_window()
    box = picture_box(ctx, main)
    shot = ctx.screenshot(f"capture-{name}-screen")
    left, top, right, bottom = main["rect"]
    ctx.crop(shot, left, top, right - left, bottom - top, f"capture-{name}-main-window")
    screen = Picture(shot)
    (ox, oy), (cw, ch) = box["clientOrigin"], box["client"]
    cx, cy = ox + (cw - image.width) // 2, oy + (ch - image.height) // 2
    for dx in (0, 1, -1, 2, -2):
        for dy in (0, 1, -1, 2, -2):
            if all(screen.at(cx + dx + x, cy + dy + y) == image.at(x, y)
                   for y in range(0, image.height, 3) for x in range(0, image.width, 3)):
                return
    raise AssertionError(f"the picture box at {box['clientOrigin']} {box['client']} does not show the "
                         f"{image.width} x {image.height} image centred")


# --- the program and its windows ------------------------------------------------------






def picture_box(ctx, main):
    box = ctx.find(main, "SnapTextPictureBox")
    check(box is not None, "no picture box")
    return box








def overlay_gone(ctx):
    return ctx.wait_for(lambda: find_overlay(ctx) is None, 60, "the overlay to close")








def recogniser_run_dir(ctx, name=None):
    return ctx.run_dir(name=name, ocr=True)


def command_lines():
    """The command lines of the host's processes (Wine's show the Windows
    program and its arguments)."""
    for entry in Path("/proc").glob("[0-9]*/cmdline"):
        try:
            yield entry.read_bytes()
        except OSError:
            continue


# --- the tests ---------------------------------------------------------------------------------


def test_capture_confirmed_by_double_click_and_enter_then_cancelled(ctx):
    """A double-click capture of both lines: picture shown centred, the
    file in the program's BMP layout with the region's pixels, the text in
    the log. Then text typed into the log with the caret put back at its
    start, and an Enter capture of the English line: its text lands at the
    end. Then a cancelled capture: the last image is shown and saved again,
    the log stays."""
    show_text_window(ctx, (ENGLISH, CHINESE), TEXT_WINDOW)
    run_dir = recogniser_run_dir(ctx)
    image_path = run_dir / IMAGE_NAME
    start_program(ctx, run_dir)
    before = Picture(ctx.screenshot("capture-before"))

    main = capture(ctx, BOTH_LINES, "double-click")
    first = SavedImage(image_path)
    expect_image_is_region(first, BOTH_LINES, before)
    check(picture_box(ctx, main).get("displayMode") == 2, f"display mode {picture_box(ctx, main).get('displayMode')}")
    expect_picture_box_shows(ctx, first, "double-click")
    log = ctx.wait_for(lambda: log_text(ctx), 10, "text in the log")
    check(log == ENGLISH + "\r\n" + CHINESE + "\r\n", f"both lines, in order, then a line break: {log!r}")

    # Typed text stays; the caret at the start does not decide where the new text goes.
    ctx.click_centre(ctx.find(main, "Edit"))
    ctx.key("ctrl+End")
    ctx.type_text("typed by hand")
    typed = log + "typed by hand"
    ctx.wait_for(lambda: log_text(ctx) == typed or check(False, f"log {log_text(ctx)!r}"), 30,
                 "the typed text in the log")
    ctx.key("ctrl+Home")

    main = capture(ctx, ENGLISH_LINE, "enter")
    second = SavedImage(image_path)
    expect_image_is_region(second, ENGLISH_LINE, before)
    after = log_text(ctx, main)
    check(after.startswith(typed), f"the log should keep what it held: {after!r}")
    added = after[len(typed):]
    check(added == ENGLISH + "\r\n", f"the Enter capture added {added!r}, expected {ENGLISH!r} and a line break")
    expect_picture_box_shows(ctx, second, "enter")

    # Cancelled: the file comes back with the last capture's image, the log stays.
    image_path.unlink()
    main = capture(ctx, None)
    check(image_path.is_file(), "a cancelled capture should write the image file again")
    check(image_path.read_bytes() == second.bytes, "the cancelled capture should save the earlier image")
    check(log_text(ctx, main) == after, f"a cancelled capture changed the log: {log_text(ctx, main)!r}")
    check(picture_box(ctx, main).get("displayMode") == 2, "display mode after the cancel")
    expect_picture_box_shows(ctx, second, "cancelled")


# Regions (both edges included) and the display mode their size gives.
DISPLAY_MODE_CASES = [
    ("300 wide, 10 high: stretched", (500, 300, 799, 309), 1),
    ("299 by 299: centred", (500, 300, 798, 598), 2),
    ("299 wide, 300 high: stretched", (500, 300, 798, 599), 1),
]


def test_display_mode_follows_the_captured_size(ctx):
    run_dir = ctx.run_dir()
    start_program(ctx, run_dir)
    for name, region, mode in DISPLAY_MODE_CASES:
        main = capture(ctx, region, "enter")
        image = SavedImage(run_dir / IMAGE_NAME)
        size = (region[2] - region[0] + 1, region[3] - region[1] + 1)
        check((image.width, image.height) == size, f"{name}: image {image.width} x {image.height}")
        got = picture_box(ctx, main).get("displayMode")
        check(got == mode, f"{name}: display mode {got}, expected {mode}")


def test_missing_recogniser_appends_the_interpreters_error(ctx):
    run_dir = ctx.run_dir()
    start_program(ctx, run_dir)
    main = capture(ctx, (400, 300, 499, 349), "enter")
    first = log_text(ctx, main)
    check(first.endswith("\r\n") and "Windows.Media.Ocr.Cli" in first,
          f"the interpreter's complaint naming the command should be in the log: {first!r}")
    check(SavedImage(run_dir / IMAGE_NAME).width == 100, "first image saved")

    main = capture(ctx, (400, 300, 549, 349), "double-click")
    second = log_text(ctx, main)
    check(second.startswith(first) and second[len(first):] == first,
          f"a second capture should append the same complaint: {second!r}")
    check(SavedImage(run_dir / IMAGE_NAME).width == 150, "second image saved")


def recorded_reading(image_bytes):
    """What the stand-in recogniser prints for the file it was given."""
    h = 2166136261
    for byte in image_bytes:
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return f"{len(image_bytes)} bytes, fnv1a {h:08x}"


# Run directories (relative to the test's own folder) and the locale the
# program runs under. A row with a decoy also has a folder of the name the
# interpreter would expand the run directory's to, holding an older image;
# the recogniser must never be handed that one.
RUN_DIRECTORY_NAMES = [
    ("zh/截图 A&B", "zh_CN.UTF-8", None),
    ("en/截图 A&B", "en_US.UTF-8", None),
    ("caret ^ ^^ and !OS! (x86)", "zh_CN.UTF-8", None),
    ("signs/  lead and  double spaces", "zh_CN.UTF-8", None),
    ("signs/semi;comma,equals='quote'", "en_US.UTF-8", None),
    ("pct %OS% dir", "zh_CN.UTF-8", "pct Windows_NT dir"),
    ("%OS%/x", "en_US.UTF-8", "Windows_NT/x"),
    ("pct %PATH% dir", "zh_CN.UTF-8", None),
    ("undefined %SNAPTEXT_NO_SUCH_NAME%", "zh_CN.UTF-8", None),
    ("lone % and %% and %~dp0 %1", "zh_CN.UTF-8", None),
    ("a" * 109, "zh_CN.UTF-8", None),
]


def test_run_directory_names(ctx):
    """From each run directory the recogniser is called once, with exactly
    the file the capture saved, and the log holds what it printed."""
    for name, lang, decoy in RUN_DIRECTORY_NAMES:
        run_dir = ctx.run_dir([RECORDER], name=name)
        image_path = run_dir / IMAGE_NAME
        old_image = None
        if decoy:
            decoy_dir = ctx.test_dir / decoy
            decoy_dir.mkdir(parents=True, exist_ok=True)
            old_image = decoy_dir / IMAGE_NAME
            old_image.write_bytes(b"BM an older capture, not this one")
        process = start_program(ctx, run_dir, lang)
        main = capture(ctx, (400, 300, 499, 349), "enter")
        check(image_path.is_file(), f"{name!r}: no {IMAGE_NAME} in {run_dir}: {sorted(p.name for p in run_dir.iterdir())}")
        saved = image_path.read_bytes()
        calls = (run_dir / RECORDER_CALLS).read_text(encoding="utf-8").splitlines()
        check(calls == [windows_path(image_path)], f"{name!r}: the recogniser was called with {calls}")
        log = log_text(ctx, main)
        check(log == recorded_reading(saved) + "\r\n", f"{name!r}: log {log!r}, the saved file reads "
                                                        f"{recorded_reading(saved)!r}")
        if old_image:
            check(old_image.read_bytes() == b"BM an older capture, not this one", f"{name!r}: the decoy changed")
        ctx.probe("send-close", main["hwnd"])
        ctx.wait_exit(process, 60, f"{name!r}: the program to end")
    # A whole path of 200 characters, past the length of a single name.
    long_dir = ctx.test_dir / ("b" * 100) / ("c" * 60)
    run_dir = ctx.run_dir([RECORDER], name=str(long_dir.relative_to(ctx.test_dir)))
    check(len(windows_path(run_dir)) >= 200, f"the long run directory has only {len(windows_path(run_dir))} characters")
    process = start_program(ctx, run_dir)
    main = capture(ctx, (400, 300, 499, 349), "enter")
    saved = (run_dir / IMAGE_NAME).read_bytes()
    check(log_text(ctx, main) == recorded_reading(saved) + "\r\n", f"200 characters: log {log_text(ctx, main)!r}")
    ctx.probe("send-close", main["hwnd"])
    ctx.wait_exit(process, 60, "200 characters: the program to end")


def test_run_directory_with_chinese_name_and_the_real_recogniser(ctx):
    show_text_window(ctx, (ENGLISH, CHINESE), TEXT_WINDOW)
    before = Picture(ctx.screenshot("capture-chinese-dir-before"))
    run_dir = recogniser_run_dir(ctx, "截图 A&B %OS%")
    process = start_program(ctx, run_dir, "en_US.UTF-8")
    main = capture(ctx, ENGLISH_LINE, "double-click")
    image_path = run_dir / IMAGE_NAME
    expect_image_is_region(SavedImage(image_path), ENGLISH_LINE, before)
    names = sorted(p.name for p in run_dir.iterdir())
    check(names == sorted(["SnapText.exe", IMAGE_NAME] + ocr_file_names()),
          f"the run directory holds {names}")
    log = log_text(ctx, main)
    check(log == ENGLISH + "\r\n", f"log {log!r}")
    ctx.probe("send-close", main["hwnd"])
    ctx.wait_exit(process, 60, "the program to end")


def test_run_directory_past_max_path(ctx):
    """An image path longer than MAX_PATH: the recogniser is never run, each
    capture says so in the log, the window comes back every time and the
    program lives on (Wine accepts such a current directory and then cannot
    start, or hangs while starting, a process in it)."""
    deep = ctx.test_dir
    while len(windows_path(deep)) < 270:
        deep = deep / ("d" * 40)
    run_dir = ctx.run_dir([RECORDER], name=str(deep.relative_to(ctx.test_dir)))
    image_path = run_dir / IMAGE_NAME
    process = start_program(ctx, run_dir)
    expected = ""
    for attempt in range(1, 11):
        main = capture(ctx, (400, 300, 499 + attempt, 349), "enter")
        check(process.poll() is None, f"capture {attempt}: the program ended with {process.returncode}")
        expected += PATH_TOO_LONG + windows_path(image_path) + "\r\n"
        log = log_text(ctx, main)
        check(log == expected, f"capture {attempt}: log {log[-200:]!r}")
    check(not (run_dir / RECORDER_CALLS).exists(), "the recogniser ran from the long run directory")
    ctx.probe("send-close", main["hwnd"])
    ctx.wait_exit(process, 60, "the program to end")
    check(process.returncode == 0, f"exit code {process.returncode}")


def test_image_file_that_cannot_be_written(ctx):
    """The file held open by another program, then read-only, then a folder
    in its place: the earlier image's text is not appended again as if it
    were this region's, the log says why in one line with the path and the
    system's reason; the window comes back and the next capture works."""
    show_text_window(ctx, (ENGLISH, CHINESE), TEXT_WINDOW)
    run_dir = recogniser_run_dir(ctx)
    image_path = run_dir / IMAGE_NAME
    start_program(ctx, run_dir)
    main = capture(ctx, ENGLISH_LINE, "enter")
    log = log_text(ctx, main)
    check(log == ENGLISH + "\r\n", f"log after the first capture {log!r}")
    saved = image_path.read_bytes()

    not_saved = NOT_SAVED + windows_path(image_path) + "："

    def expect_not_saved_line(main, before, why):
        log_now = log_text(ctx, main)
        check(log_now.startswith(before), f"{why}: the log lost what it held: {log_now!r}")
        line = log_now[len(before):]
        check(line.startswith(not_saved) and SYSTEM_ERROR in line and line.endswith("\r\n")
              and line.count("\r\n") == 1, f"{why}: the log's new line is {line!r}")
        return log_now

    holder = ctx.start_app(ctx.test_dir, exe=str(PROBE_EXE), args=("hold-file", windows_path(image_path), "600000"))
    holder_log = Path(ctx.log_files[-1].name)
    ctx.wait_for(lambda: b'"held":true' in holder_log.read_bytes(), 60, "the probe to hold the image file")
    main = capture(ctx, BOTH_LINES, "enter")
    log = expect_not_saved_line(main, log, "held file")
    check(image_path.read_bytes() == saved, "held file: its content changed")
    check(picture_box(ctx, main).get("displayMode") == 2, "held file: the picture is still set")
    holder.terminate()
    holder.wait(timeout=30)

    # Read-only: root, whom the file's mode does not stop, is stopped by the
    # immutable flag.
    as_root = os.geteuid() == 0
    if as_root:
        subprocess.run(["chattr", "+i", str(image_path)], check=True, timeout=30)
    else:
        image_path.chmod(0o444)
    try:
        main = capture(ctx, BOTH_LINES, "enter")
    finally:
        if as_root:
            subprocess.run(["chattr", "-i", str(image_path)], check=True, timeout=30)
        image_path.chmod(0o644)
    log = expect_not_saved_line(main, log, "read-only file")
    check(image_path.read_bytes() == saved, "read-only file: its content changed")

    image_path.unlink()
    image_path.mkdir()
    main = capture(ctx, BOTH_LINES, "enter")
    log = expect_not_saved_line(main, log, "folder in the way")
    check(image_path.is_dir() and not any(image_path.iterdir()), "folder in the way: it should stay as it was")

    # A cancelled capture that cannot save says nothing.
    main = capture(ctx, None)
    check(log_text(ctx, main) == log, f"cancelled: the log changed to {log_text(ctx, main)!r}")

    image_path.rmdir()
    main = capture(ctx, ENGLISH_LINE, "enter")
    check(log_text(ctx, main) == log + ENGLISH + "\r\n", f"after the way is clear: {log_text(ctx, main)!r}")


def test_recogniser_that_never_ends_is_stopped_by_the_time_out(ctx):
    run_dir = ctx.run_dir()
    # A stand-in the interpreter finds by the recogniser's name.
    (run_dir / "Windows.Media.Ocr.Cli.cmd").write_bytes(
        f'@"{windows_path(PROBE_EXE)}" sleep-forever\r\n'.encode())
    start_program(ctx, run_dir)
    open_overlay(ctx)
    select_region(ctx, (400, 300, 499, 399))
    ctx.key("Return")
    overlay_gone(ctx)
    ended = time.monotonic()

    def stand_in_running():
        return any(b"sleep-forever" in line for line in command_lines())

    ctx.wait_for(stand_in_running, 30, "the stand-in recogniser to start")
    # Still waiting for it well after it started.
    time.sleep(RECOGNIZER_TIME_LIMIT_S / 3)
    check(ctx.main_window() is None, "MainWindow should stay hidden while the recogniser runs")
    ctx.wait_for(ctx.main_window, 2 * RECOGNIZER_TIME_LIMIT_S, "MainWindow back after the time-out")
    waited = time.monotonic() - ended
    ctx.log(f"    MainWindow came back {waited:.0f} s after the overlay closed")
    # Polled: the window tree is read by another process, and under load a
    # read can meet the window as it comes back.
    ctx.wait_for(lambda: log_text(ctx) == TIMED_OUT, 30, "the time-out's line, alone, in the log")
    ctx.wait_for(lambda: not stand_in_running(), 30, "the stand-in to be ended with the interpreter")
    SavedImage(run_dir / IMAGE_NAME)


# --- a whole page -----------------------------------------------------------------------------

# A page that fills the screen: a heading centred across the top (over the
# gutter), then two columns of lines (each different, Chinese and English)
# with a wide gutter between them, so a reader that joins what lies side by
# side glues a left line to a right one.
PAGE_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
PAGE_HEADING = ("第七周工作报告 Weekly Report", 26, 40)  # text, size in px, top
PAGE_LEFT = [
    "Monday the team moved the servers",
    "周一团队把服务器搬到了新机房",
    "The backup finished at nine thirty",
    "备份在九点半之前全部完成",
    "Every cable was labelled twice",
    "每根网线都贴上了两个标签",
    "Power use fell by twelve percent",
    "电费比上个月少了百分之十二",
    "Next week we test the cooling",
    "下周我们将检查空调和风扇",
]
PAGE_RIGHT = [
    "Tuesday brought rain and a late train",
    "周二下雨火车晚点了一个小时",
    "Two guests waited in the lobby",
    "两位客人在大厅里等了很久",
    "The printer ran out of paper again",
    "打印机又一次没有纸了",
    "Lunch was noodles with green onion",
    "午饭是加了葱花的热汤面",
    "We closed the office at six",
    "我们六点钟关门回家",
]
PAGE_TEXT_PX = 18
PAGE_COLUMNS_TOP = 130
PAGE_LINE_STEP = 40
PAGE_LEFT_X, PAGE_RIGHT_X = 60, 700
WHOLE_SCREEN = (0, 0, W - 1, H - 1)


def render_page(path):
    """The page as a 24-bit BMP of the screen's size, black text on white."""
    heading, size, top = PAGE_HEADING
    command = ["convert", "-size", f"{W}x{H}", "xc:white", "-font", PAGE_FONT, "-fill", "black", "-density", "72",
               "-gravity", "North", "-pointsize", str(size), "-annotate", f"+0+{top}", heading,
               "-gravity", "NorthWest", "-pointsize", str(PAGE_TEXT_PX)]
    for column_x, lines in ((PAGE_LEFT_X, PAGE_LEFT), (PAGE_RIGHT_X, PAGE_RIGHT)):
        for i, line in enumerate(lines):
            command += ["-annotate", f"+{column_x}+{PAGE_COLUMNS_TOP + i * PAGE_LINE_STEP}", line]
    command += ["-type", "TrueColor", f"BMP3:{path}"]
    subprocess.run(command, check=True, timeout=60)
    return path


def squeezed(text):
    return "".join(text.split())


def reading_order_faults(log, heading, left, right):
    """What keeps the log from holding the page in reading order: the
    heading, every left-column line top to bottom, then every right-column
    line, each a line of its own (spaces and empty lines aside). An empty
    list when it does."""
    got = [squeezed(line) for line in log.split("\r\n") if line.strip()]
    want = [squeezed(line) for line in (heading, *left, *right)]
    glued = [line for line in got
             if any(a in line and b in line for a in map(squeezed, left) for b in map(squeezed, right))]
    faults = [f"a left and a right line glued into one: {line!r}" for line in glued]
    missing = [line for line in want if line not in got]
    if missing:
        unexplained = [line for line in missing if not any(line in g for g in glued)]
        faults.append(f"{len(missing)} of the page's {len(want)} lines are not a line of their own"
                      + (f", {len(unexplained)} not even glued: {unexplained}" if unexplained else ""))
    elif got != want:
        faults.append(f"the lines are out of reading order or have others among them: {got}")
    return faults


def test_whole_screen_page_comes_out_in_reading_order(ctx):
    """A page in two columns filling the screen, captured whole: the log
    holds the heading, then the left column, then the right column, line by
    line."""
    page = render_page(ctx.test_dir / "page.bmp")
    show_picture_window(ctx, page, (0, 0, W, H))
    run_dir = recogniser_run_dir(ctx)
    start_program(ctx, run_dir)
    main = capture(ctx, WHOLE_SCREEN, "double-click", timeout=180)
    image = SavedImage(run_dir / IMAGE_NAME)
    check((image.width, image.height) == (W, H), f"image {image.width} x {image.height}, expected the whole screen")
    shown = Picture(page)
    wrong = [(x, y) for y in range(0, H, 2) for x in range(0, W, 2) if image.at(x, y) != shown.at(x, y)]
    check(not wrong, f"the saved image is not the page: {len(wrong)} sampled pixels differ, first at {wrong[:3]}")
    log = ctx.wait_for(lambda: log_text(ctx), 30, "text in the log")
    left, top, right, bottom = main["rect"]
    ctx.crop(ctx.screenshot("capture-page-screen"), left, top, right - left, bottom - top,
             "capture-page-main-window")
    faults = reading_order_faults(log, PAGE_HEADING[0], PAGE_LEFT, PAGE_RIGHT)
    check(not faults, "the page is not in reading order:\n    " + "\n    ".join(faults) +
          "\n    the log holds:\n      " + "\n      ".join(log.split("\r\n")))
