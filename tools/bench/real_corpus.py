#!/usr/bin/env python3
"""Renders the real-program corpus: screens drawn by a real browser and a
real terminal, as a capture hands them to the recogniser.

Browser pages are local HTML files written here and drawn by headless
Chromium (--screenshot at a window size and a device scale factor of 1,
1.25, 1.5 or 2, so a 1920x1080 picture at 1.5 is a 1280x720 layout drawn at
150 %): articles in CSS columns, bordered tables of IDs, dates and amounts,
settings, a dialog, dark chats, code, sidebars and web pages, Latin in
Liberation and DejaVu faces, Chinese in Noto Sans CJK SC, and two small
captures (one 11 px UI line, one 14 px monospace line). Terminal pages are
xterm (DejaVu Sans Mono 11 pt) on Xvfb showing a fixed text: prompts, ls -l,
df -h, git log and a log, coloured by escape sequences; the X screen is
saved as the picture.

The truth is the text put on the page, from the data the page was made of,
in reading order (page_corpus.py's format: a row's cells joined by a tab,
blocks separated by an empty line). Where the browser wraps running text,
the lines are the browser's: a second Chromium run of the same page with
its layout fixed in CSS pixels reports every character's box, from which
the page's lines are taken; the joined lines must equal the data. That run
also checks that every piece of text on the page is in the truth, that none
lies outside the page or is clipped, and which fonts were asked for: every
character must be in one of the element's faces (no fallback to other
fonts), among the recogniser's keys and spelled by code page 936. Each
wrapped line's end is checked against the picture's ink.

DIR/truth.json lists the pages as page_corpus.py does (file, size, scaling,
kind, language, text px, tags, text) plus the program that drew them.
DIR/KEY holds a hash of this generator's sources and the programs' and
fonts' versions: with the same key the pages are not drawn again.

Usage: real_corpus.py --out DIR [--only NAME,...] [--force]
"""
import argparse
import hashlib
import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_corpus  # noqa: E402  (BMP output, font charsets)
import page_corpus  # noqa: E402  (the spelling check, the BMP check, paragraphs)
from page_corpus import paragraphs, with_headings  # noqa: E402
import page_text as P  # noqa: E402
import real_text as R  # noqa: E402
from ocr_accuracy import squeeze  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Chromium as root, offline and without first-run work; a fresh profile each run.
CHROMIUM = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync", "--hide-scrollbars"]
# A run draws a page in 2-3 s on an idle machine; ten times that under load.
PROGRAM_TIMEOUT_SECONDS = 180
# Packages whose versions decide how the pages look (part of the cache key).
PACKAGES = ["chromium", "xterm", "xvfb", "imagemagick", "fonts-liberation", "fonts-dejavu-core", "fonts-noto-cjk"]

# Ink: a pixel this far from the background in some channel. Half the
# weakest text on these pages (the chats' grey time stamps, #8696a0 on
# #1e1f22, 104 apart in red); antialiasing's fringes stay well under it.
INK_CONTRAST = 60
# A wrapped line's end against the picture: its last em holds ink (a
# full-width stop has its ink in its left half), and a word that another
# break would bring up starts within a space (under half an em) after it.
LINE_END_INK_EM = 1.0
LINE_END_CLEAR_EM = 0.5
# xterm's inner border (-b), pixels; ink this close to the screen's right or
# bottom edge is text running off the screen.
TERMINAL_BORDER = 6

SANS = '"Liberation Sans"'
SANS_ZH = '"Liberation Sans", "Noto Sans CJK SC"'
ZH = '"Noto Sans CJK SC"'
SERIF = '"Liberation Serif"'
DEJAVU = '"DejaVu Sans"'
MONO = '"DejaVu Sans Mono"'
MONO_ZH = '"Liberation Mono", "Noto Sans CJK SC"'

# Reports every truth element's lines (the characters' boxes grouped by
# line), its font stack, and the page's problems, into the DOM that
# --dump-dom prints. Runs only when the page is opened with ?measure.
MEASURE_JS = r"""
(function () {
  if (location.search !== "?measure") return;
  addEventListener("load", function () {
    const out = {items: [], problems: [], dpr: devicePixelRatio};
    const W = document.body.offsetWidth, H = document.body.offsetHeight;
    out.body = [W, H];
    const space = /\s/;
    for (const el of document.querySelectorAll("[data-t]")) {
      if (el.querySelector("[data-t]")) out.problems.push("truth element inside another: " + el.dataset.t);
      const lines = [];
      let cur = null;
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const s = node.data;
        for (let i = 0; i < s.length; i++) {
          const c = s[i];
          if (space.test(c)) { if (cur) cur.text += " "; continue; }
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rects = range.getClientRects();
          if (!rects.length) { out.problems.push("no box for " + JSON.stringify(c) + " in " + el.dataset.t); continue; }
          const b = rects[0];
          const mid = (b.top + b.bottom) / 2;
          if (!cur || mid > cur.bottom || mid < cur.top) {
            cur = {text: "", left: b.left, top: b.top, right: b.right, bottom: b.bottom};
            lines.push(cur);
          }
          cur.text += c;
          cur.left = Math.min(cur.left, b.left);
          cur.right = Math.max(cur.right, b.right);
          cur.top = Math.min(cur.top, b.top);
          cur.bottom = Math.max(cur.bottom, b.bottom);
        }
      }
      for (const line of lines) {
        if (line.left < -0.5 || line.top < -0.5 || line.right > W + 0.5 || line.bottom > H + 0.5)
          out.problems.push("outside the page: " + line.text);
        for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
          const cs = getComputedStyle(a);
          if (cs.overflowX === "visible" && cs.overflowY === "visible") continue;
          const r = a.getBoundingClientRect();
          if (line.left < r.left - 0.5 || line.right > r.right + 0.5 ||
              line.top < r.top - 0.5 || line.bottom > r.bottom + 0.5)
            out.problems.push("clipped: " + line.text);
        }
      }
      const style = getComputedStyle(el);
      out.items.push({id: el.dataset.t, font: style.fontFamily, size: parseFloat(style.fontSize), lines: lines});
    }
    const all = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = all.nextNode(); n; n = all.nextNode()) {
      if (!n.data.trim() || n.parentElement.closest("script,style")) continue;
      if (!n.parentElement.closest("[data-t]"))
        out.problems.push("text outside the truth: " + n.data.trim().slice(0, 60));
    }
    const pre = document.createElement("pre");
    pre.id = "__layout";
    pre.hidden = true;
    pre.textContent = JSON.stringify(out);
    document.body.appendChild(pre);
  });
})();
"""


class Doc:
    """One page's HTML and its truth, made together: each helper returns the
    HTML of an element holding text and records that text, in the order the
    helpers are called (the page's reading order), in the current block."""

    def __init__(self):
        self.blocks = []
        self.count = 0

    def block(self):
        """Starts a new block of the truth."""
        self.blocks.append([])

    def _id(self):
        self.count += 1
        return str(self.count)

    def _element(self, tag, cls, text, ident):
        attributes = f' data-t="{ident}"' + (f' class="{cls}"' if cls else "")
        return f"<{tag}{attributes}>{html.escape(text, quote=False)}</{tag}>"

    def _add(self, item):
        if not self.blocks:
            self.block()
        self.blocks[-1].append(item)

    def line(self, text, tag="div", cls=""):
        """Text that must stay on one line."""
        ident = self._id()
        self._add(("line", [ident], [text]))
        return self._element(tag, cls, text, ident)

    def para(self, text, tag="p", cls=""):
        """Running text the browser wraps; a column break inside it starts a
        new block."""
        ident = self._id()
        self._add(("para", [ident], [text]))
        return self._element(tag, cls, text, ident)

    def cells(self, texts, tag="span", cls=""):
        """A row: one line of the truth, its cells joined by a tab; an empty
        cell is an empty element without text. cls is one class for all
        cells or a list, one per cell."""
        classes = cls if isinstance(cls, list) else [cls] * len(texts)
        idents, parts = [], []
        for text, c in zip(texts, classes):
            if text:
                ident = self._id()
                idents.append(ident)
                parts.append(self._element(tag, c, text, ident))
            else:
                idents.append(None)
                parts.append(f"<{tag}" + (f' class="{c}"' if c else "") + f"></{tag}>")
        self._add(("row", idents, list(texts)))
        return parts


def one_space(text):
    return " ".join(text.split())


def truth_from_layout(name, doc, measured):
    """The page's truth: the doc's blocks with each wrapped text cut into the
    lines the browser drew. Exits when the layout does not hold the data."""
    text_blocks = []
    for block in doc.blocks:
        lines = []
        for kind, idents, texts in block:
            if kind == "para":
                drawn = measured[idents[0]]["lines"]
                if squeeze(" ".join(line["text"] for line in drawn)) != squeeze(texts[0]):
                    sys.exit(f"{name}: the browser drew {[line['text'] for line in drawn]!r} for {texts[0]!r}")
                previous = None
                for line in drawn:
                    # A line higher up than the one before: the next column.
                    if previous is not None and line["top"] < previous["top"] - 1 and lines:
                        text_blocks.append(lines)
                        lines = []
                    lines.append(one_space(line["text"]))
                    previous = line
                continue
            cells = []
            for ident, text in zip(idents, texts):
                if ident is None:
                    cells.append("")
                    continue
                drawn = [one_space(line["text"]) for line in measured[ident]["lines"]]
                if drawn != [one_space(text)]:
                    sys.exit(f"{name}: {text!r} was drawn as {drawn!r} (one line expected)")
                cells.append(text.strip())
            lines.append("\t".join(cells))
        if lines:
            text_blocks.append(lines)
    return "\n\n".join("\n".join(lines) for lines in text_blocks)


_families = {}


def family_charset(family):
    """The code points of the face fontconfig gives for the family, which
    must be the family itself (an installed face, not a substitute)."""
    if family not in _families:
        found = subprocess.run(["fc-match", "-f", "%{family[0]}\t%{file}\t%{index}", family], check=True,
                               capture_output=True, text=True).stdout.split("\t")
        if found[0] != family:
            sys.exit(f"fontconfig gives {found[0]!r} for {family!r}: the face is not installed")
        _families[family] = ocr_corpus.font_charset(found[1], int(found[2]))
    return _families[family]


def check_fonts(name, measured):
    """Every character of every element is in one of its faces: the browser
    draws it with the first that has it, never with a fallback face."""
    for item in measured.values():
        families = [f.strip().strip('"') for f in item["font"].split(",")]
        faces = [family_charset(f) for f in families]
        for line in item["lines"]:
            missing = sorted({c for c in line["text"] if not c.isspace() and not any(ord(c) in f for f in faces)})
            if missing:
                sys.exit(f"{name}: {''.join(missing)!r} is in none of {families} ({line['text']!r})")
            page_corpus.check_spelling(name, line["text"])


def check_overlaps(name, measured):
    """No two pieces of text overlap (a layout gone wrong)."""
    boxes = [(line, ident) for ident, item in measured.items() for line in item["lines"]]
    boxes.sort(key=lambda b: b[0]["top"])
    for i, (a, ia) in enumerate(boxes):
        for b, ib in boxes[i + 1:]:
            if b["top"] >= a["bottom"] - 1:
                break
            if ia != ib and b["left"] < a["right"] - 1 and a["left"] < b["right"] - 1:
                sys.exit(f"{name}: {a['text']!r} and {b['text']!r} overlap")


class Bitmap:
    """A 24-bit uncompressed BMP's pixels."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        offset = struct.unpack("<I", data[10:14])[0]
        self.width, height = struct.unpack("<ii", data[18:26])
        self.height = abs(height)
        self.bottom_up = height > 0
        self.stride = (self.width * 3 + 3) & ~3
        self.data = memoryview(data)[offset:]

    def row(self, y, x0, x1):
        """Pixels x0..x1-1 of row y as (b, g, r) triples."""
        start = (self.height - 1 - y if self.bottom_up else y) * self.stride
        raw = self.data[start + 3 * x0:start + 3 * x1]
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]

    def region(self, x0, y0, x1, y1):
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(x1)), min(self.height, int(y1))
        return [p for y in range(y0, y1) for p in self.row(y, x0, x1)]


def is_ink(pixel, background):
    return max(abs(a - b) for a, b in zip(pixel, background)) > INK_CONTRAST


def varied(pixels):
    """Whether some pixel is ink against the first."""
    return bool(pixels) and any(is_ink(p, pixels[0]) for p in pixels)


def check_line_ends(name, bmp, measured, doc, scale):
    """Each wrapped line's last em has ink in the picture and the half em
    after it has none (LINE_END_*; two pixels off the line's box at either
    side, clear of a bubble's rounded corner): the screenshot broke its
    lines where the measuring run did."""
    for block in doc.blocks:
        for kind, idents, _ in block:
            if kind != "para":
                continue
            item = measured[idents[0]]
            em = item["size"]
            for line in item["lines"]:
                top, bottom = (line["top"] + 2) * scale, (line["bottom"] - 2) * scale
                inside = bmp.region((line["right"] - LINE_END_INK_EM * em) * scale, top, (line["right"] - 1) * scale,
                                    bottom)
                after = bmp.region((line["right"] + 2) * scale, top, (line["right"] + LINE_END_CLEAR_EM * em) * scale,
                                   bottom)
                if not varied(inside) or varied(after):
                    sys.exit(f"{name}: the picture does not end the line {line['text']!r} where the layout does")


def page_html(lang, width, height, background, css, body):
    return (f'<!doctype html>\n<html lang="{lang}"><head><meta charset="utf-8"><style>\n'
            f"html{{background:{background}}}\n"
            f"body{{margin:0;width:{width}px;height:{height}px;overflow:hidden;position:relative;"
            "-webkit-font-smoothing:auto}\n"
            f"{css}\n</style></head><body>{body}<script>{MEASURE_JS}</script></body></html>\n")


def run_chromium(arguments, work):
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    try:
        run = subprocess.run(CHROMIUM + [f"--user-data-dir={profile}"] + arguments, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=PROGRAM_TIMEOUT_SECONDS)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return run


def draw_in_browser(page, out, work):
    """Writes the page's HTML, measures it and takes its screenshot; returns
    the truth.json entry."""
    name, width, height, scale = page["name"], page["width"], page["height"], page["scale"]
    cw, ch = width / scale, height / scale
    if cw != int(cw) or ch != int(ch):
        sys.exit(f"{name}: {width}x{height} is not a whole layout at {scale}")
    cw, ch = int(cw), int(ch)
    doc = Doc()
    body = page["build"](doc, **page["args"])
    source = os.path.join(out, "html", page["file"][:-4] + ".html")
    with open(source, "w", encoding="utf-8", newline="\n") as f:
        f.write(page_html(page["html_lang"], cw, ch, page["background"], page["css"], body))
    window = [f"--window-size={cw},{ch}", f"--force-device-scale-factor={scale}"]
    url = "file://" + source
    run = run_chromium(window + ["--dump-dom", url + "?measure"], work)
    found = re.search(r'<pre id="__layout" hidden="">(.*?)</pre>', run.stdout.decode("utf-8"), re.S)
    if not found:
        sys.exit(f"{name}: Chromium gave no layout ({run.stderr.decode('utf-8', 'replace')[-400:]})")
    layout = json.loads(html.unescape(found.group(1)))
    if layout["problems"]:
        sys.exit(f"{name}: " + "; ".join(layout["problems"][:8]))
    if layout["body"] != [cw, ch] or abs(layout["dpr"] - scale) > 1e-6:
        sys.exit(f"{name}: laid out at {layout['body']} x {layout['dpr']}, not {cw}x{ch} x {scale}")
    measured = {item["id"]: item for item in layout["items"]}
    check_fonts(name, measured)
    check_overlaps(name, measured)
    shot = os.path.join(work, "shot.png")
    run = run_chromium(window + [f"--screenshot={shot}", url], work)
    if not os.path.exists(shot):
        sys.exit(f"{name}: Chromium drew no screenshot ({run.stderr.decode('utf-8', 'replace')[-400:]})")
    path = os.path.join(out, page["file"])
    subprocess.run(["convert", shot] + ocr_corpus.output_args(path), check=True)
    os.remove(shot)
    page_corpus.check_bmp(path, width, height)
    check_line_ends(name, Bitmap(path), measured, doc, scale)
    return truth_from_layout(name, doc, measured)


# Terminals ------------------------------------------------------------------

SGR_RESET = "\033[0m"
# A light terminal's colours (xterm's own are for dark backgrounds): red,
# green, yellow, blue, cyan, and no brighter colour for bold.
LIGHT_PALETTE = {1: "#c4211b", 2: "#1a7f37", 3: "#9a6700", 4: "#0550ae", 6: "#1b7c83", 9: "#c4211b", 10: "#1a7f37",
                 11: "#9a6700", 12: "#0550ae", 14: "#1b7c83"}
PROMPT_COLOURS = ("\033[1;32m", "\033[1;34m")  # user@host bold green, the directory bold blue


def prompt(command=""):
    user_host = f"{R.PROMPT_USER}@{R.PROMPT_HOST}"
    plain = f"{user_host}:{R.PROMPT_DIR}$ {command}".rstrip()
    coloured = (f"{PROMPT_COLOURS[0]}{user_host}{SGR_RESET}:{PROMPT_COLOURS[1]}{R.PROMPT_DIR}{SGR_RESET}$ "
                f"{command}").rstrip()
    return plain, coloured


def ls_colour(line):
    """ls --color's colours: directories bold blue, links bold cyan, programs bold green."""
    fields = line.split()
    if len(fields) < 9:
        return line
    colour = {"d": "1;34", "l": "1;36"}.get(line[0], "1;32" if "x" in fields[0][1:4] else None)
    if not colour:
        return line
    name = list(re.finditer(r"\S+", line))[8]
    return f"{line[:name.start()]}\033[{colour}m{name.group()}{SGR_RESET}{line[name.end():]}"


def log_colour(line):
    for level, colour in (("WARN ", "33"), ("ERROR", "1;31")):
        if f" {level} " in line:
            return line.replace(f" {level} ", f" \033[{colour}m{level}{SGR_RESET} ", 1)
    return line


def session(commands):
    """A terminal's blocks: each command after its prompt with its output,
    plain (the truth) and coloured (what is printed), and a bare prompt
    last."""
    plain, coloured = [], []
    for command, output, colour in commands:
        p, c = prompt(command)
        plain.append([p] + output)
        coloured.append([c] + [colour(line) for line in output])
    p, c = prompt()
    plain.append([p])
    coloured.append([c])
    return plain, coloured


def uncoloured(line):
    return line


def start_xvfb(width, height, root):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-dpi", "96",
                             "-nolisten", "tcp", "-noreset", root], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def ink_extent(bmp, background):
    """The rightmost and lowest column and row with ink."""
    right = bottom = -1
    for y in range(bmp.height):
        row = bmp.row(y, 0, bmp.width)
        for x in range(bmp.width - 1, right, -1):
            if is_ink(row[x], background):
                right = x
                bottom = y
                break
        else:
            if any(is_ink(p, background) for p in row):
                bottom = y
    return right, bottom


def draw_in_terminal(page, out, work):
    """xterm on its own X screen of the page's size, printing the page's
    text from a file (the cursor hidden, nothing else drawn), saved as the
    picture once the screen stops changing; returns the truth."""
    name, width, height = page["name"], page["width"], page["height"]
    args = page["args"]
    plain, coloured = session(args["commands"])
    text_file = os.path.join(out, "html", page["file"][:-4] + ".txt")
    with open(text_file, "w", encoding="utf-8", newline="\n") as f:
        f.write("\033[?25l" + "\r\n".join("\r\n".join(block) for block in coloured))
    done = os.path.join(work, "printed")
    if os.path.exists(done):
        os.remove(done)
    xvfb, display = start_xvfb(width, height, "-br" if args["dark"] else "-wr")
    env = dict(os.environ, DISPLAY=display, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    colours = ["-bg", "#1c1c1c", "-fg", "#d0d0d0"] if args["dark"] else ["-bg", "#ffffff", "-fg", "#000000"] + \
        [a for i, c in LIGHT_PALETTE.items() for a in ("-xrm", f"XTerm*color{i}: {c}")]
    # More columns and rows than the screen shows: the screen is the capture.
    script = f'cat "{text_file}"; touch "{done}"; exec sleep {PROGRAM_TIMEOUT_SECONDS}'
    xterm = subprocess.Popen(["xterm", "-fa", "DejaVu Sans Mono", "-fs", str(args["points"]),
                              "-geometry", f"{width // 6}x{height // 12}+0+0", "-bw", "0", "-b", str(TERMINAL_BORDER),
                              "+sb",
                              "-xrm", "XTerm*cursorBlink: false", "-xrm", "XTerm*boldMode: false"] + colours +
                             ["-e", "sh", "-c", script], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(out, page["file"])
    try:
        deadline = time.monotonic() + PROGRAM_TIMEOUT_SECONDS
        while not os.path.exists(done):
            if time.monotonic() > deadline or xterm.poll() is not None:
                sys.exit(f"{name}: xterm did not print the text")
            time.sleep(0.2)
        previous = None
        shot = os.path.join(work, "screen.png")
        while True:
            time.sleep(0.5)
            subprocess.run(["import", "-display", display, "-window", "root", shot], check=True, env=env)
            with open(shot, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            if digest == previous:
                break
            if time.monotonic() > deadline:
                sys.exit(f"{name}: the terminal's screen did not settle")
            previous = digest
    finally:
        stop(xterm)
        stop(xvfb)
    subprocess.run(["convert", shot] + ocr_corpus.output_args(path), check=True)
    os.remove(shot)
    page_corpus.check_bmp(path, width, height)
    background = (0x1c, 0x1c, 0x1c) if args["dark"] else (0xff, 0xff, 0xff)
    right, bottom = ink_extent(Bitmap(path), background)
    if right < 0 or right >= width - TERMINAL_BORDER or bottom >= height - TERMINAL_BORDER:
        sys.exit(f"{name}: the terminal's text reaches the screen's edge (ink to {right}, {bottom}): some is cut")
    for block in plain:
        for line in block:
            page_corpus.check_spelling(name, line)
            ocr_corpus.check_glyphs(name, "mono", line)
    return "\n\n".join("\n".join(line.rstrip() for line in block) for block in plain)


# Page builders: each returns (css, body) and fills the doc ----------------

def app_bar(doc, title, cls="bar"):
    doc.block()
    return f'<div class="{cls}">{doc.line(title, "span")}</div>'


def article(doc, title, heading, byline, items, columns, width, nav=None, nav_title=None):
    """A reader's page: a bar, a heading and byline over running text in CSS
    columns; items are paragraphs or ("h", subheading); with nav, a sidebar
    of links left of it."""
    parts = [app_bar(doc, title)]
    side = ""
    if nav:
        doc.block()
        side = '<nav class="side">' + doc.line(nav_title, "div", "navtitle") + \
            "".join(doc.line(item, "div", "nav") for item in nav) + "</nav>"
    parts.append(side)
    doc.block()
    main = [doc.line(heading, "h1")]
    doc.block()
    main.append(doc.line(byline, "div", "byline"))
    flow = []
    for item in items:
        doc.block()
        if isinstance(item, tuple):
            flow.append(doc.line(item[1], "h2"))
        else:
            flow.append(doc.para(item))
    main.append(f'<div class="cols" style="column-count:{columns}">{"".join(flow)}</div>')
    parts.append(f'<main style="width:{width}px">{"".join(main)}</main>')
    return "".join(parts)


ARTICLE_CSS = """
.bar{height:34px;line-height:34px;padding:0 16px;background:#e8eaed;color:#333;font-size:13px}
main{margin:28px auto 0 auto}
.side + main{margin:28px 0 0 310px}
h1{font-size:2em;font-weight:bold;margin:0 0 10px 0;line-height:1.25}
h2{font-size:1.2em;font-weight:bold;margin:0 0 6px 0;break-after:avoid}
.byline{color:#666;font-size:0.9em;margin-bottom:22px}
.cols{column-gap:48px;column-fill:balance}
p{margin:0 0 12px 0;line-height:1.55}
nav.side{position:absolute;left:0;top:34px;bottom:0;width:250px;background:#f3f4f6;padding:24px 0 0 0}
.navtitle{font-weight:bold;padding:0 24px 14px 24px;font-size:1.1em}
.nav{padding:7px 24px;color:#333}
.nav:nth-child(4){background:#dbe6f7}
"""


def table_page(doc, title, heading, header, rows, footer, numeric, width=None):
    """A bordered table under a heading; numeric columns aligned right."""
    parts = [app_bar(doc, title)]
    doc.block()
    parts.append(f'<div class="wrap">{doc.line(heading, "h1")}')
    doc.block()
    classes = ["num" if c in numeric else "" for c in range(len(header))]
    trs = ["<tr>" + "".join(doc.cells(header, "th", classes)) + "</tr>"]
    for row in rows:
        trs.append("<tr>" + "".join(doc.cells(list(row), "td", classes)) + "</tr>")
    parts.append(f'<table class="grid">{"".join(trs)}</table>')
    if footer:
        doc.block()
        parts.append(doc.line(footer, "div", "foot"))
    parts.append("</div>")
    return "".join(parts)


TABLE_CSS = """
.bar{height:34px;line-height:34px;padding:0 16px;background:#2d3e50;color:#fff;font-size:13px}
.wrap{padding:18px 40px}
h1{font-size:1.6em;margin:0 0 14px 0;font-weight:bold}
table.grid{border-collapse:collapse}
.grid th,.grid td{border:1px solid #b9c0c8;padding:4px 10px;white-space:nowrap;text-align:left}
.grid th{background:#eef1f5;font-weight:bold}
.grid tr:nth-child(even) td{background:#f7f9fb}
.grid .num{text-align:right}
.foot{margin-top:12px;color:#555}
"""


def settings(doc, title, nav, sections, buttons, with_nav=True):
    """A settings window: a title bar, categories left, sections of labels
    and values in boxes (check boxes for the lines without a value), buttons."""
    parts = [app_bar(doc, title, "titlebar")]
    if with_nav:
        doc.block()
        parts.append('<nav class="cats">' + "".join(doc.line(item, "div", "cat") for item in nav) + "</nav>")
    content = []
    for section, rows in sections:
        doc.block()
        if section:
            content.append(doc.line(section, "h2"))
        for label, value in rows:
            if value is None:
                content.append(f'<div class="check"><span class="box"></span>{doc.line(label, "span")}</div>')
            else:
                a, b = doc.cells([label, value])
                content.append(f'<div class="row"><span class="label">{a}</span><span class="value">{b}</span></div>')
    doc.block()
    cells = doc.cells(buttons, "span", ["button primary"] + ["button"] * (len(buttons) - 1))
    content.append('<div class="buttons">' + "".join(cells) + "</div>")
    parts.append(f'<div class="{"content" if with_nav else "dialog"}">{"".join(content)}</div>')
    return "".join(parts)


SETTINGS_CSS = """
.titlebar{height:32px;line-height:32px;padding:0 14px;background:#f0f0f0;border-bottom:1px solid #d0d0d0}
nav.cats{position:absolute;left:0;top:33px;bottom:0;width:220px;background:#f7f7f7;border-right:1px solid #e0e0e0;
  padding-top:12px}
.cat{padding:8px 22px}
.cat:nth-child(3){background:#dde8f6}
.content{position:absolute;left:260px;top:50px;width:760px}
.dialog{padding:8px 18px}
h2{font-size:1.15em;margin:14px 0 8px 0;color:#1a5fb4}
.row{display:flex;align-items:center;margin:5px 0}
.label{width:290px}
.dialog .label{width:150px}
.value{border:1px solid #b8bcc2;border-radius:3px;padding:4px 8px;min-width:300px;background:#fff}
.dialog .value{min-width:260px;padding:2px 6px}
.check{margin:8px 0;display:flex;align-items:center}
.box{display:inline-block;width:13px;height:13px;border:1px solid #777;border-radius:2px;margin-right:8px}
.check:nth-of-type(odd) .box{background:#1a6fd8;border-color:#1a6fd8}
.buttons{margin-top:18px;display:flex;gap:12px}
.dialog .buttons{justify-content:flex-end;margin-top:12px}
.button{border:1px solid #9aa0a6;border-radius:4px;padding:5px 18px;background:#fff}
.button.primary{background:#1a6fd8;color:#fff;border-color:#1a6fd8}
"""


def dialog(doc, title, rows, checks, buttons):
    return settings(doc, title, None, [("", rows + [(c, None) for c in checks])], buttons, with_nav=False)


def chat(doc, contact, status, messages, placeholder, chats=None):
    """A dark chat: a list of chats left (with chats), the contact over
    bubbles left and right, time stamps in the middle, a message box."""
    parts = []
    if chats:
        items = []
        for who, last in chats:
            doc.block()
            items.append(f'<div class="chat">{doc.line(who, "div", "who")}{doc.line(last, "div", "last")}</div>')
        parts.append(f'<nav class="chats">{"".join(items)}</nav>')
    doc.block()
    head = f'<div class="head">{doc.line(contact, "div", "contact")}{doc.line(status, "div", "status")}</div>'
    bubbles = []
    for side, sender, words in messages:
        doc.block()
        if side == "time":
            bubbles.append(f'<div class="time">{doc.line(words, "span")}</div>')
            continue
        name = doc.line(sender, "div", "sender") if sender else ""
        bubbles.append(f'<div class="msg {side}"><div class="bubble">{name}{doc.para(words, "div")}</div></div>')
    doc.block()
    box = f'<div class="input">{doc.line(placeholder, "span")}</div>'
    parts.append(f'<div class="conv">{head}<div class="msgs">{"".join(bubbles)}</div>{box}</div>')
    return "".join(parts)


CHAT_CSS = """
body{color:#e9edef}
nav.chats{position:absolute;left:0;top:0;bottom:0;width:300px;background:#202225;border-right:1px solid #2f3136}
.chat{padding:12px 18px;border-bottom:1px solid #2b2d31}
.chat:first-child{background:#2f3338}
.who{font-weight:bold}
.last{color:#8e9297;font-size:0.9em;margin-top:3px;white-space:nowrap}
.conv{position:absolute;top:0;bottom:0;right:0;left:0}
nav.chats + .conv{left:301px}
.head{height:56px;background:#26282c;padding:8px 28px;box-sizing:border-box}
.contact{font-weight:bold;font-size:1.1em}
.status{color:#8e9297;font-size:0.85em;margin-top:2px}
.msgs{padding:14px 40px}
.time{text-align:center;color:#8696a0;font-size:0.85em;margin:8px 0}
.msg{display:flex;margin:7px 0}
.msg.out{justify-content:flex-end}
.bubble{max-width:520px;padding:7px 12px;border-radius:8px;line-height:1.45}
.in .bubble{background:#33373d}
.out .bubble{background:#005c4b}
.sender{color:#53bdeb;font-size:0.85em;font-weight:bold}
.input{position:absolute;left:28px;right:28px;bottom:14px;background:#2a2d31;border-radius:8px;padding:9px 14px;
  color:#8696a0}
"""


def code_editor(doc, files, tabs, lines, status, light=False):
    """An editor: an explorer of files left, tabs, numbered lines, a status bar."""
    doc.block()
    explorer = '<nav class="files">' + doc.line("EXPLORER", "div", "ftitle") + \
        "".join(doc.line(f, "div", "file") for f in files) + "</nav>"
    doc.block()
    tab_row = '<div class="tabs">' + "".join(doc.cells(tabs, "span", ["tab on"] + ["tab"] * (len(tabs) - 1))) + \
        "</div>"
    doc.block()
    rows = []
    for n, line in enumerate(lines, 1):
        comment = line.lstrip().startswith(("//", "#"))
        number, text = doc.cells([str(n), line], "span", ["ln", "src cm" if comment else "src"])
        rows.append(f'<div class="cl">{number}{text}</div>')
    doc.block()
    bar = '<div class="status">' + "".join(doc.cells(status, "span", "st")) + "</div>"
    theme = "light" if light else "dark"
    return f'<div class="{theme}">{explorer}<div class="editor">{tab_row}<div class="code">{"".join(rows)}</div>' \
        f'</div>{bar}</div>'


CODE_CSS = """
.dark{color:#d4d4d4}
.light{color:#1f1f1f}
nav.files{position:absolute;left:0;top:0;bottom:24px;width:230px;padding-top:8px}
.dark nav.files{background:#252526}
.light nav.files{background:#f3f3f3}
.ftitle{font-size:0.8em;padding:4px 18px 8px 18px;color:#8b8b8b}
.file{padding:3px 26px}
.file:nth-child(3){background:#37373d}
.light .file:nth-child(3){background:#e4e6f1}
.editor{position:absolute;left:230px;top:0;right:0;bottom:24px}
.tabs{display:flex;height:36px}
.dark .tabs{background:#2d2d2d}
.light .tabs{background:#ececec}
.tab{padding:0 20px;line-height:36px;color:#969696}
.tab.on{color:#fff;background:#1e1e1e}
.light .tab.on{color:#1f1f1f;background:#fff}
.code{padding-top:8px}
.cl{display:flex;white-space:pre;line-height:1.45}
.cm{color:#6a9955}
.light .cm{color:#008000}
.ln{width:54px;text-align:right;padding-right:24px;color:#858585;flex:none}
.src{flex:none}
.status{position:absolute;left:0;right:0;bottom:0;height:24px;line-height:24px;background:#007acc;color:#fff;
  display:flex;gap:32px;padding:0 16px;font-size:0.85em}
"""


def web(doc, site, cards_font=None):
    """A web page: the site's navigation, a heading, lead text, buttons,
    three cards, links and a footer (page_text's web pages)."""
    doc.block()
    nav = '<div class="nav">' + "".join(doc.cells(site["nav"], "span", ["brand"] + ["item"] * (len(site["nav"]) - 1))) \
        + "</div>"
    doc.block()
    parts = [nav, '<div class="main">', doc.line(site["heading"], "h1")]
    doc.block()
    parts.append(doc.para(site["lead"], "p", "lead"))
    doc.block()
    parts.append('<div class="buttons">' + "".join(doc.cells(site["buttons"], "span", ["btn primary", "btn"]))
                 + "</div>")
    cards = []
    for card_title, body in site["cards"]:
        doc.block()
        cards.append(f'<div class="card">{doc.line(card_title, "h3")}{doc.para(body)}</div>')
    parts.append(f'<div class="cards">{"".join(cards)}</div>')
    doc.block()
    parts.append('<div class="links">' + "".join(doc.line(link, "a") for link in site["links"]) + "</div>")
    parts.append("</div>")
    doc.block()
    parts.append('<div class="footer">' + "".join(doc.cells(site["footer"], "span")) + "</div>")
    return "".join(parts)


WEB_CSS = """
.nav{display:flex;gap:26px;align-items:baseline;padding:12px 48px;border-bottom:1px solid #e5e5e5}
.brand{font-weight:bold;font-size:1.25em;color:#1a5fb4;margin-right:22px}
.main{width:860px;margin:0 auto;padding-top:20px}
h1{font-size:1.9em;margin:0 0 10px 0}
.lead{color:#444;line-height:1.5;margin:0 0 16px 0;font-size:1.1em}
.buttons{display:flex;gap:14px;margin-bottom:22px}
.btn{padding:8px 20px;border:1px solid #1a6fd8;border-radius:6px;color:#1a6fd8}
.btn.primary{background:#1a6fd8;color:#fff}
.cards{display:flex;gap:22px}
.card{flex:1;border:1px solid #e1e4e8;border-radius:8px;padding:12px 16px;background:#fafbfc}
h3{margin:0 0 6px 0;font-size:1.1em}
.card p{margin:0;line-height:1.45;color:#444}
.links{margin-top:18px}
.links a{display:block;color:#1a0dab;text-decoration:underline;margin:4px 0}
.footer{position:absolute;left:0;right:0;bottom:0;display:flex;gap:30px;padding:12px 48px;background:#f5f5f5;
  color:#666;font-size:0.9em}
"""


def dashboard(doc, nav, cards, header, rows, activity, log, notes):
    """A dense admin screen: navigation left, figures, a bordered table of
    orders, and beside it recent activity, a log and notes in three columns."""
    parts = [app_bar(doc, "Northwind Orders - Operations dashboard - January 2026")]
    doc.block()
    parts.append('<nav class="side">' + "".join(doc.line(item, "div", "nav") for item in nav) + "</nav>")
    figures = []
    for label, value in cards:
        doc.block()
        figures.append(f'<div class="card">{doc.line(label, "div", "clabel")}{doc.line(value, "div", "cvalue")}</div>')
    doc.block()
    classes = ["num" if c == 4 else "" for c in range(len(header))]
    trs = ["<tr>" + "".join(doc.cells(header, "th", classes)) + "</tr>"]
    trs += ["<tr>" + "".join(doc.cells(list(row), "td", classes)) + "</tr>" for row in rows]
    left = f'<div class="left"><div class="cards">{"".join(figures)}</div>' \
        f'<table class="grid">{"".join(trs)}</table></div>'
    doc.block()
    right = [doc.line("Recent activity", "h2")]
    doc.block()
    right += [doc.line(item, "div", "act") for item in activity]
    doc.block()
    right.append(doc.line("Deploy log", "h2"))
    doc.block()
    right.append('<div class="log">' + "".join(doc.line(line, "div") for line in log) + "</div>")
    doc.block()
    right.append(doc.line("Notes for the team", "h2"))
    flow = []
    for item in notes:
        doc.block()
        flow.append(doc.line(item[1], "h3") if isinstance(item, tuple) else doc.para(item))
    right.append(f'<div class="cols">{"".join(flow)}</div>')
    parts.append(f'<div class="body">{left}<div class="right">{"".join(right)}</div></div>')
    return "".join(parts)


DASHBOARD_CSS = TABLE_CSS + """
nav.side{position:absolute;left:0;top:34px;bottom:0;width:210px;background:#f3f4f6;padding-top:14px}
.nav{padding:7px 22px}
.body{position:absolute;left:230px;top:48px;right:20px;display:flex;gap:36px}
.cards{display:flex;gap:16px;margin-bottom:14px}
.card{border:1px solid #d7dbe0;border-radius:6px;padding:8px 16px;min-width:190px}
.clabel{color:#666}
.cvalue{font-size:1.6em;font-weight:bold}
.right{flex:1}
h2{font-size:1.2em;margin:0 0 6px 0}
h3{font-size:1.05em;margin:0 0 4px 0;break-after:avoid}
.act{padding:3px 0;border-bottom:1px solid #eee}
.right h2{margin-top:16px}
.right h2:first-child{margin-top:0}
.log{font-family:"DejaVu Sans Mono";font-size:12px;line-height:1.35;white-space:pre;background:#f6f8fa;
  padding:6px 10px;border:1px solid #e1e4e8}
.cols{column-count:3;column-gap:36px}
.cols p{margin:0 0 8px 0;line-height:1.45}
"""


def one_line(doc, words, cls=""):
    doc.block()
    return doc.line(words, "div", cls)


LINE_CSS = """
.ui{padding:3px 8px;color:#202020;white-space:nowrap}
.mono{padding:4px 8px;white-space:pre;color:#1f1f1f}
"""


def browser(name, width, height, scale, kind, lang, font, size, build, css, args, background="#ffffff",
            colour="#1f1f1f", tags=()):
    return {"program": "chromium", "name": name, "width": width, "height": height, "scale": scale, "kind": kind,
            "language": lang, "text_px": round(size * scale), "build": build, "args": args,
            "html_lang": "zh-CN" if lang != "en" else "en", "background": background,
            "css": f"body{{font-family:{font};font-size:{size}px;color:{colour}}}\n" + css, "tags": list(tags)}


def terminal(name, width, height, lang, points, commands, dark, tags=()):
    return {"program": "xterm", "name": name, "width": width, "height": height, "scale": 1, "kind": "terminal",
            "language": lang, "text_px": round(points * 96 / 72), "args": dict(points=points, commands=commands,
                                                                              dark=dark), "tags": list(tags)}


ORDERS = R.orders(60)
INVOICES = R.invoices_zh(36)
FILES_JS = ["src", "orders.js", "format.js", "customers.js", "invoices.js", "test", "orders.test.js", "package.json"]
FILES_PY = ["invoices", "summarize.py", "invoices.csv", "tax.py", "README.md", "tests", "test_summarize.py"]
DASHBOARD_NAV = ["Overview", "Orders", "Customers", "Invoices", "Payments", "Returns", "Warehouse", "Shipping",
                 "Reports", "Exports", "Users", "Settings"]
DASHBOARD_CARDS = [("Open orders", "1,284"), ("Overdue", "37"), ("Shipped today", "212"),
                   ("Revenue in January", "2,418,930.40"), ("Average order", "1,883.75")]
CHATS_EN = [("Release team", "Thanks, I will read them before the"), ("Maria Lopez", "See you at 10:00"),
            ("Warehouse", "Parcel 2 of 2 left at 16:40"), ("Tom Berg", "The login page text is tiny")]

# The 12-line captures: the goal of a dialog or terminal capture's time.
TWELVE_LINES = "capture:12-lines"

PAGES = [
    browser("article3_en", 1920, 1080, 1, "article", "en", SERIF, 16, article, ARTICLE_CSS, dict(
        title="The Harbour Gazette - Reader view", heading="A week in the city: parks, libraries and bicycles",
        byline="Staff reports, 7 January 2026", items=with_headings(P.EN, 2, 12, ["Parks", "Libraries", "Cycling"]),
        columns=3, width=1640)),
    browser("table_orders", 1920, 1080, 1, "table", "en", SANS, 14, table_page, TABLE_CSS, dict(
        title="Northwind Orders - January 2026", heading="Orders in January 2026", header=R.ORDER_HEADER,
        rows=ORDERS[:30], footer="Showing 30 of 312 orders", numeric={4})),
    browser("table_orders_crop", 700, 420, 1, "table", "en", SANS, 14, table_page, TABLE_CSS, dict(
        title="Orders", heading="Open orders", header=["Order", "Order date", "Amount", "Status"],
        rows=[(r[0], r[2], r[4], r[5]) for r in ORDERS[:11]], footer="", numeric={2})),
    browser("settings_en", 1920, 1080, 1.25, "settings", "en", DEJAVU, 13, settings, SETTINGS_CSS, dict(
        title="Settings - Northwind Notes", nav=R.SETTINGS_NAV_EN, sections=R.SETTINGS_EN,
        buttons=["Save", "Cancel", "Restore defaults"])),
    browser("dialog_en", 520, 360, 1, "dialog", "en", SANS, 13, dialog, SETTINGS_CSS, dict(
        title=R.DIALOG_TITLE, rows=R.DIALOG_ROWS, checks=R.DIALOG_CHECKS, buttons=R.DIALOG_BUTTONS),
        tags=[TWELVE_LINES]),
    browser("chat_dark_en", 2560, 1440, 1.25, "chat", "en", DEJAVU, 14, chat, CHAT_CSS, dict(
        contact="Release team", status="Maria, Tom and you", messages=R.CHAT_EN, placeholder="Write a message",
        chats=CHATS_EN),
        background="#1e1f22", colour="#e9edef"),
    browser("chat_dark_zh", 1920, 1080, 1.25, "chat", "mixed", SANS_ZH, 14, chat, CHAT_CSS, dict(
        contact="发布小组", status="李明、王芳和你", messages=R.CHAT_ZH, placeholder="输入消息"),
        background="#1e1f22", colour="#e9edef"),
    browser("code_dark_js", 1920, 1080, 1, "code", "en", MONO, 14, code_editor, CODE_CSS, dict(
        files=FILES_JS, tabs=["orders.js", "format.js"], lines=R.CODE_JS,
        status=["main", "Ln 22, Col 2", "Spaces: 2", "UTF-8", "JavaScript"]), background="#1e1e1e"),
    browser("code_light_py", 2560, 1440, 1.25, "code", "mixed", MONO_ZH, 14, code_editor, CODE_CSS, dict(
        files=FILES_PY, tabs=["summarize.py", "tax.py"], lines=R.CODE_PY,
        status=["main", "行 37，列 1", "空格: 4", "UTF-8", "Python"], light=True)),
    browser("sidebar_docs_zh", 1920, 1080, 1.5, "sidebar", "zh", ZH, 14, article, ARTICLE_CSS, dict(
        title="帮助中心 - 北风笔记", heading="数据同步", byline="更新于 2026年1月7日",
        items=[x for heading, texts in R.DOCS_ZH for x in [("h", heading)] + texts], columns=1, width=800,
        nav=R.DOCS_NAV_ZH, nav_title="目录")),
    browser("article2_zh", 2560, 1440, 1.25, "article", "zh", ZH, 16, article, ARTICLE_CSS, dict(
        title="生活周刊 - 阅读模式", heading="一座城市的冬天", byline="二〇二六年一月 · 编辑部",
        items=with_headings(P.ZH, 4, 14, ["清晨", "出行", "家常饭"]), columns=2, width=1500)),
    browser("article2_mixed_sidebar", 3840, 2160, 2, "sidebar", "mixed", SANS_ZH, 15, article, ARTICLE_CSS, dict(
        title="产品文档 - 更新说明", heading="产品更新：同步、搜索和新的客户端", byline="2026年1月7日 · 产品团队",
        items=paragraphs(P.MIXED, 0, 10), columns=2, width=1400,
        nav=["快速开始", "安装与升级", "产品更新", "搜索服务", "打印机设置", "常见问题", "联系我们"], nav_title="帮助中心")),
    browser("table_invoices_zh", 3840, 2160, 1.5, "table", "mixed", SANS_ZH, 14, table_page, TABLE_CSS, dict(
        title="发票管理 - 财务系统", heading="2025年11月至12月发票", header=R.INVOICE_HEADER_ZH, rows=INVOICES,
        footer="共 36 条记录，第 1 页", numeric={4, 5})),
    browser("dashboard_dense", 3840, 2160, 1, "dashboard", "en", SANS, 13, dashboard, DASHBOARD_CSS, dict(
        nav=DASHBOARD_NAV, cards=DASHBOARD_CARDS, header=R.ORDER_HEADER, rows=ORDERS, activity=R.ACTIVITY,
        log=R.deploy_log(40, seed=11),
        notes=with_headings(P.EN, 0, 14, ["Warehouse", "Payments", "Deliveries", "Software"]))),
    browser("web_en", 1920, 1080, 2, "web", "en", DEJAVU, 13, web, WEB_CSS, dict(site=P.WEB_EN)),
    browser("settings_zh", 2560, 1440, 2, "settings", "mixed", SANS_ZH, 13, settings, SETTINGS_CSS, dict(
        title="设置 - 北风笔记", nav=R.SETTINGS_NAV_ZH, sections=R.SETTINGS_ZH, buttons=["保存", "取消", "恢复默认设置"])),
    browser("ui_line_11px", 240, 20, 1, "line", "en", SANS, 11, one_line, LINE_CSS, dict(
        words="The quick brown fox jumps over 13 lazy dogs.", cls="ui")),
    browser("mono_zeros_14px", 620, 26, 1, "line", "en", MONO, 14, one_line, LINE_CSS, dict(
        words="exit 0: 0 errors, 0 warnings, 100 files, 2,048 kB in 0.40 s (build 2030)", cls="mono")),
    terminal("terminal_small", 760, 330, "en", 11, [
        ("ls -l", R.LS_SMALL, ls_colour), ("df -h /", R.DF_SMALL, uncoloured)], dark=True, tags=[TWELVE_LINES]),
    terminal("terminal_full", 1920, 1080, "en", 11, [
        ("tail -n 32 /var/log/northwind/deploy.log", R.deploy_log(32), log_colour),
        ("ls -l releases/", R.LS_RELEASES, ls_colour),
        ("df -h", R.DF_FULL, uncoloured),
        ("git log --oneline -5", R.GIT_LOG, uncoloured)], dark=False),
]


def page_file(number, page):
    return f"{number:02d}_{page['name']}_{page['width']}x{page['height']}_{round(page['scale'] * 100)}.bmp"


def cache_key():
    """This generator's sources and the versions of what draws the pages."""
    digest = hashlib.sha256()
    for module in ("real_corpus.py", "real_text.py", "page_text.py", "page_corpus.py", "ocr_corpus.py",
                   "ocr_accuracy.py"):
        with open(os.path.join(HERE, module), "rb") as f:
            digest.update(f.read())
    versions = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\n"] + PACKAGES,
                              capture_output=True, text=True).stdout
    digest.update(versions.encode())
    return digest.hexdigest()


def cached(out, key):
    try:
        with open(os.path.join(out, "KEY"), encoding="utf-8") as f:
            if f.read().strip() != key:
                return False
        with open(os.path.join(out, "truth.json"), encoding="utf-8") as f:
            truth = json.load(f)
    except (OSError, ValueError):
        return False
    return len(truth) == len(PAGES) and all(os.path.exists(os.path.join(out, e["file"])) for e in truth)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="directory for the pages and truth.json")
    parser.add_argument("--only", help="render only these pages (names, comma-separated)")
    parser.add_argument("--force", action="store_true", help="render even when DIR/KEY matches")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    key = cache_key()
    if not args.only and not args.force and cached(out, key):
        print(f"{len(PAGES)} pages in {out} (cached, key {key[:12]})")
        return
    os.makedirs(os.path.join(out, "html"), exist_ok=True)
    if os.path.exists(os.path.join(out, "KEY")):
        os.remove(os.path.join(out, "KEY"))
    only = set(args.only.split(",")) if args.only else None
    started = time.monotonic()
    truth = []
    work = tempfile.mkdtemp(prefix="real-corpus-")
    try:
        for number, page in enumerate(PAGES, 1):
            if only and page["name"] not in only:
                continue
            page = dict(page, file=page_file(number, page))
            print(f"[{number}/{len(PAGES)}] {page['file']}", file=sys.stderr)
            if page["program"] == "chromium":
                text = draw_in_browser(page, out, work)
            else:
                text = draw_in_terminal(page, out, work)
            lines = [line for line in text.split("\n") if line]
            scaling = round(page["scale"] * 100)
            truth.append({"file": page["file"], "name": page["name"], "program": page["program"],
                          "width": page["width"], "height": page["height"], "scaling": scaling,
                          "kind": page["kind"], "language": page["language"], "text_px": page["text_px"],
                          "tags": [f"kind:{page['kind']}", f"size:{page['width']}x{page['height']}",
                                   f"scaling:{scaling}%", f"lang:{page['language']}",
                                   f"program:{page['program']}"] + page["tags"],
                          "lines": len(lines), "text": text})
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(out, "truth.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
        f.write("\n")
    if not only:
        with open(os.path.join(out, "KEY"), "w", encoding="utf-8") as f:
            f.write(key + "\n")
    print(f"{len(truth)} pages, {sum(p['lines'] for p in truth)} lines in {out} ({time.monotonic() - started:.1f} s)")


if __name__ == "__main__":
    main()
