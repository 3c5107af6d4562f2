#!/usr/bin/env python3
"""Renders the page corpus: whole screens of text, as a capture of the whole
screen hands them to the recogniser.

Pages of 1280x800, 1920x1080, 2560x1440 and 3840x2160 pixels at 100, 150 and
200 % scaling (scaling multiplies text sizes and the layout alike, so a
3840x2160 page at 100 % holds 12-16 px text like a 1920x1080 one): articles in
one, two and three columns, a sidebar beside content, settings forms, tables,
dark chats, code editors with line numbers, dark pages and web pages, in
English, Chinese and both mixed. Each page is laid out here line by line, so
every line's text and place are known, and drawn by one ImageMagick convert
(antialiased, 72 dpi so a point size is a pixel size) into a 24-bit BMP.

DIR/truth.json lists every page: its file, size, scaling, tags (kind, size,
scaling, language) and its text as a reader gives it: lines in reading order
(columns left to right, each top to bottom), the cells of a table or form row
joined by a tab on one line (an empty cell stays an empty field), blocks
separated by an empty line. The same command gives the same bytes every time.

Usage: page_corpus.py --out DIR [--only NAME,...]
"""
import argparse
import json
import os
import re
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ocr_corpus  # noqa: E402  (fonts, glyph check, BMP output and check)
import page_text as T  # noqa: E402
from ocr_accuracy import ROOT, as_shown  # noqa: E402

KEYS_FILE = os.path.join(ROOT, "build", "deps", "ppocr_keys_v1.txt")

# Characters that end a clause: they may hang past a line's measure rather
# than begin the next line.
CLOSING = set("，。、：；？！”）》,.;:!?)")

LIGHT = {"page": "#ffffff", "text": "#1f1f1f", "muted": "#6b6b6b", "bar": "#e8eaed", "bar_text": "#333333",
         "heading": "#111111", "accent": "#1a5fb4"}
DARK = {"page": "#1e1f22", "text": "#d8d8d8", "muted": "#8c8f94", "bar": "#2b2d31", "bar_text": "#c8c8c8",
        "heading": "#f0f0f0", "accent": "#6ea8fe"}


class Page:
    """One screen being laid out. Coordinates given to its methods are
    logical pixels (the layout at 100 %); the page multiplies them by its
    scaling when it draws, so text sizes and the layout grow together."""

    def __init__(self, name, width, height, scaling, background):
        self.name, self.width, self.height, self.scaling = name, width, height, scaling
        self.k = scaling / 100.0
        self.lw, self.lh = width / self.k, height / self.k
        self.args = ["-size", f"{width}x{height}", f"xc:{background}", "-density", "72", "-antialias"]
        self.blocks = []
        self.faces = set()
        self.bottom = 0.0

    def px(self, v):
        return int(round(v * self.k))

    def rect(self, x, y, w, h, fill, radius=0, stroke=None):
        x0, y0, x1, y1 = self.px(x), self.px(y), self.px(x + w) - 1, self.px(y + h) - 1
        r = self.px(radius)
        shape = f"roundrectangle {x0},{y0} {x1},{y1} {r},{r}" if r else f"rectangle {x0},{y0} {x1},{y1}"
        self.args += ["-fill", fill, "-stroke", stroke or "none", "-strokewidth", str(max(1, self.px(1))),
                      "-draw", shape, "-stroke", "none"]

    def hline(self, x, y, w, colour):
        self.rect(x, y, w, 1, colour)

    def text(self, x, top, words, face, size, colour, pitch=None):
        """Draws words with the top of their line box (of height pitch) at top."""
        if not words.strip():
            return
        # convert drops leading spaces: an indent moves the text instead.
        indent = len(words) - len(words.lstrip(" "))
        if indent:
            x += self.width_of(" " * indent, face, size)
            words = words[indent:]
        if words.startswith("@"):
            raise ValueError("convert reads a text starting with @ as a file name")
        pitch = pitch or size * 1.5
        baseline = top + (pitch - size) / 2 + size * 0.82
        path = ocr_corpus.FACES[face][0]
        self.args += ["-font", path, "-pointsize", str(self.px(size)), "-fill", colour,
                      "-annotate", f"+{self.px(x)}+{self.px(baseline)}", ocr_corpus.magick_text(words)]
        self.faces.add(face)
        check_text(self.name, face, words)
        self.bottom = max(self.bottom, top + pitch)

    def width_of(self, words, face, size):
        return text_width(words, face, self.px(size)) / self.k

    def block(self, lines):
        lines = [line for line in lines if line is not None]
        if lines:
            self.blocks.append(lines)

    def truth(self):
        return "\n\n".join("\n".join(lines) for lines in self.blocks)


# Advance widths of characters per (face, pixel size), measured by convert.
_advances = {}


def _ideograph(c):
    return "\u4e00" <= c <= "\u9fff"


def _all_characters():
    """What one measuring run per face and size covers: printable ASCII and
    every other character of the corpus's words; the ideographs of these
    faces all have one advance, so one stands for them."""
    words = [v for name in dir(T) if not name.startswith("_") for v in [getattr(T, name)]]
    found = set()

    def walk(v):
        if isinstance(v, str):
            found.update(v)
        elif isinstance(v, dict):
            for item in v.values():
                walk(item)
        elif isinstance(v, (list, tuple)):
            for item in v:
                walk(item)
    walk(words)
    found.update(chr(c) for c in range(0x21, 0x7f))
    return {c for c in found if not _ideograph(c) and not c.isspace()} | {"中"}


def text_width(words, face, size):
    key = (face, size)
    table = _advances.setdefault(key, {})
    missing = sorted({"中" if _ideograph(c) else c for c in words if c != " "} - set(table))
    if not table:
        missing = sorted(set(missing) | _all_characters()) + [" "]
    if missing:
        command = ["convert", "-debug", "annotate", "-density", "72", "xc:", "-font", ocr_corpus.FACES[face][0],
                   "-pointsize", str(size)]
        for c in missing:
            sample = "x" + " " * 10 + "x" if c == " " else c * 10
            command += ["-annotate", "0", ocr_corpus.magick_text(sample)]
        command += ["-annotate", "0", "xx", "null:"]
        err = subprocess.run(command, check=True, capture_output=True, text=True).stderr
        origins = [float(v) for v in re.findall(r"origin: ([-\d.]+),", err)]
        if len(origins) != len(missing) + 1:
            sys.exit(f"convert measured {len(origins)} texts of {len(missing) + 1} ({face} {size} px)")
        for c, origin in zip(missing, origins):
            table[c] = (origin - origins[-1]) / 10 if c == " " else origin / 10
    return sum(table["中" if _ideograph(c) else c] for c in words)


_keys = None


def check_text(name, face, words):
    """Every character drawn is in the face, among the recogniser's keys (when
    the engine's files are there) and spelled by code page 936 as itself."""
    ocr_corpus.check_glyphs(name, face, words)
    check_spelling(name, words)


def check_spelling(name, words):
    """Every character is among the recogniser's keys (when the engine's
    files are there) and spelled by code page 936 as itself."""
    global _keys
    if as_shown(words) != words:
        sys.exit(f"{name}: code page 936 cannot spell all of {words!r}")
    if _keys is None:
        _keys = set()
        if os.path.exists(KEYS_FILE):
            with open(KEYS_FILE, encoding="utf-8") as f:
                _keys = {line.rstrip("\n") for line in f}
    if _keys:
        unknown = sorted({c for c in words if not c.isspace() and c not in _keys})
        if unknown:
            sys.exit(f"{name}: the recogniser's keys lack {''.join(unknown)!r} (in {words!r})")


def tokens(words):
    """Break opportunities: a run of Latin letters, digits and their
    punctuation stays whole; spaces and every other character stand alone."""
    return re.findall(r"[\x21-\x7e]+| +|.", words)


def wrap(page, words, face, size, measure):
    """Greedy line breaking at the measure (logical pixels)."""
    lines, current = [], ""
    for token in tokens(words):
        candidate = current + token
        fits = page.width_of(candidate.rstrip(), face, size) <= measure
        if fits or not current.strip() or (token in CLOSING):
            current = candidate
        else:
            lines.append(current.rstrip())
            current = token.lstrip()
    if current.strip():
        lines.append(current.rstrip())
    return lines


def title_bar(page, title, face, colours, height=32, size=12):
    page.rect(0, 0, page.lw, height, colours["bar"])
    page.text(16, 0, title, face, size, colours["bar_text"], pitch=height)
    page.block([title])
    return height


def flow_columns(page, items, face, size, x0, y0, width, columns, gutter, colours, pitch_factor=1.6):
    """Paragraphs (and ("h", text) subheadings) wrapped at the column
    measure and split into balanced columns; each paragraph is a block, a
    paragraph cut by a column break two."""
    pitch = round(size * pitch_factor)
    measure = (width - gutter * (columns - 1)) / columns
    rows = []  # (text, paragraph number, size, colour, gap before)
    for number, item in enumerate(items):
        if isinstance(item, tuple):
            rows.append((item[1], number, size + 4, colours["heading"], pitch))
        else:
            for i, line in enumerate(wrap(page, item, face, size, measure)):
                rows.append((line, number, size, colours["text"], pitch * 0.6 if i == 0 and number else 0))
    per_column = -(-len(rows) // columns)
    bottom = y0
    for c in range(columns):
        x = x0 + c * (measure + gutter)
        y = y0
        part = rows[c * per_column:(c + 1) * per_column]
        block, last = [], None
        for i, (line, number, line_size, colour, gap) in enumerate(part):
            if number != last and block:
                page.block(block)
                block = []
            if i:
                y += gap
            line_pitch = round(line_size * pitch_factor) if line_size != size else pitch
            page.text(x, y, line, face, line_size, colour, pitch=line_pitch)
            y += line_pitch
            block.append(line)
            last = number
        page.block(block)
        bottom = max(bottom, y)
    return bottom


def centred(page, width, margin=64):
    width = min(width, page.lw - 2 * margin)
    return (page.lw - width) / 2, width


def article(page, lang, face, size, title, heading, byline, items, columns, maxw, colours=LIGHT):
    y = title_bar(page, title, face, colours)
    x0, width = centred(page, maxw)
    y += 36
    page.text(x0, y, heading, face, size * 2, colours["heading"])
    page.block([heading])
    y += size * 3 + 4
    page.text(x0, y, byline, face, size - 1, colours["muted"])
    page.block([byline])
    y += size * 2 + 12
    flow_columns(page, items, face, size, x0, y, width, columns, max(48, size * 3), colours)


def sidebar(page, lang, face, size, title, nav_title, nav, heading, items, maxw, colours=LIGHT):
    y = title_bar(page, title, face, colours)
    side_w = 240
    page.rect(0, y, side_w, page.lh - y, "#f3f4f6")
    page.text(24, y + 28, nav_title, face, size + 2, colours["heading"])
    page.block([nav_title])
    top = y + 28 + 48
    for i, item in enumerate(nav):
        if i == 2:
            page.rect(12, top + i * 38, side_w - 24, 34, "#dbe6f7", radius=4)
        page.text(32, top + i * 38, item, face, size, colours["text"], pitch=34)
    page.block(nav)
    x0 = side_w + 56
    width = min(maxw, page.lw - x0 - 56)
    page.text(x0, y + 28, heading, face, size * 2, colours["heading"])
    page.block([heading])
    flow_columns(page, items, face, size, x0, y + 28 + size * 3 + 16, width, 1, 48, colours)


def form(page, lang, face, size, title, heading, sections, buttons, colours=LIGHT):
    y = title_bar(page, title, face, colours)
    label_w, box_w = 260, 380
    x0, _ = centred(page, label_w + box_w + 40)
    y += 32
    page.text(x0, y, heading, face, size * 2, colours["heading"])
    page.block([heading])
    y += size * 3 + 12
    pitch = 42
    for section, rows in sections:
        page.text(x0, y, section, face, size + 3, colours["accent"])
        lines = [section]
        y += (size + 3) * 2 + 4
        for label, value in rows:
            page.text(x0, y, label, face, size, colours["text"], pitch=pitch - 8)
            page.rect(x0 + label_w, y, box_w, pitch - 8, "#ffffff", radius=3, stroke="#c4c7cc")
            page.text(x0 + label_w + 10, y, value, face, size, colours["text"], pitch=pitch - 8)
            lines.append(f"{label}\t{value}")
            y += pitch
        page.block(lines)
        y += 18
    x = x0 + label_w
    for i, words in enumerate(buttons):
        w = page.width_of(words, face, size) + 40
        if i == 0:
            page.rect(x, y, w, 34, "#1a6fd8", radius=4)
            page.text(x + 20, y, words, face, size, "#ffffff", pitch=34)
        else:
            page.rect(x, y, w, 34, "#ffffff", radius=4, stroke="#9aa0a6")
            page.text(x + 20, y, words, face, size, colours["text"], pitch=34)
        x += w + 16
    page.block(["\t".join(buttons)])


def table(page, lang, face, size, title, heading, header, rows, footer, colours=LIGHT):
    y = title_bar(page, title, face, colours)
    widths = [max(page.width_of(r[c], face, size) for r in [header] + rows) + 40 for c in range(len(header))]
    total = sum(widths)
    x0 = max(48, (page.lw - total) / 2)
    y += 32
    page.text(x0, y, heading, face, round(size * 1.7), colours["heading"])
    page.block([heading])
    y += size * 3 + 8
    pitch = round(size * 2.6)
    lines = []
    for r, row in enumerate([header] + rows):
        fill = "#eef1f5" if r == 0 else ("#f8f9fb" if r % 2 == 0 else "#ffffff")
        page.rect(x0, y, total, pitch, fill)
        x = x0
        for c, cell in enumerate(row):
            page.text(x + 20, y, cell, face, size, colours["heading"] if r == 0 else colours["text"], pitch=pitch)
            x += widths[c]
        page.hline(x0, y + pitch - 1, total, "#dde1e6")
        lines.append("\t".join(row))
        y += pitch
    page.block(lines)
    y += 20
    page.text(x0, y, footer, face, size - 1, colours["muted"])
    page.block([footer])


def chat(page, lang, face, size, contact, messages):
    colours = DARK
    page.rect(0, 0, page.lw, 52, "#26282c")
    x0, width = centred(page, 1000, margin=40)
    page.text(x0, 0, contact, face, size + 2, "#f2f2f2", pitch=52)
    page.block([contact])
    y = 52 + 24
    pitch = round(size * 1.5)
    bubble_max = min(460, width * 0.6)
    for side, words in messages:
        if side == "time":
            w = page.width_of(words, face, size - 2)
            page.text(x0 + (width - w) / 2, y, words, face, size - 2, colours["muted"])
            page.block([words])
            y += (size - 2) * 1.5 + 14
            continue
        lines = wrap(page, words, face, size, bubble_max - 28)
        w = max(page.width_of(line, face, size) for line in lines) + 28
        h = len(lines) * pitch + 18
        x = x0 if side == "in" else x0 + width - w
        page.rect(x, y, w, h, "#33373d" if side == "in" else "#2f6f4f", radius=8)
        for i, line in enumerate(lines):
            page.text(x + 14, y + 9 + i * pitch, line, face, size, "#e8e8e8" if side == "in" else "#ffffff",
                      pitch=pitch)
        page.block(lines)
        y += h + 14


def code(page, lang, face, size, tab, lines, status):
    page.rect(0, 0, page.lw, 36, "#252526")
    tab_w = page.width_of(tab, face, size - 1) + 40
    page.rect(0, 0, tab_w, 36, "#1e1e1e")
    page.text(20, 0, tab, face, size - 1, "#ffffff", pitch=36)
    page.block([tab])
    pitch = round(size * 1.45)
    digits = len(str(len(lines)))
    number_right = 24 + page.width_of("9" * digits, face, size)
    code_x = number_right + 28
    y = 36 + 12
    rows = []
    for n, line in enumerate(lines, 1):
        number = str(n)
        page.text(number_right - page.width_of(number, face, size), y, number, face, size, "#858585", pitch=pitch)
        comment = line.lstrip().startswith(("//", "#")) and not line.startswith("#include") and \
            not line.startswith("import")
        page.text(code_x, y, line, face, size, "#6a9955" if comment else "#d4d4d4", pitch=pitch)
        rows.append(f"{number}\t{line.strip()}" if line.strip() else number)
        y += pitch
    page.block(rows)
    bar_y = page.lh - 26
    page.rect(0, bar_y, page.lw, 26, "#007acc")
    x = 16
    for cell in status:
        page.text(x, bar_y, cell, face, size - 2, "#ffffff", pitch=26)
        x += page.width_of(cell, face, size - 2) + 36
    page.block(["\t".join(status)])
    if y > bar_y:
        sys.exit(f"{page.name}: the code runs under the status bar")


def web(page, lang, face, size, site):
    # Browser: a tab and the address bar.
    page.rect(0, 0, page.lw, 36, "#dee1e6")
    page.rect(8, 6, 260, 30, "#ffffff", radius=6)
    page.text(20, 6, site["nav"][0], face, 12, "#333333", pitch=30)
    page.block([site["nav"][0]])
    page.rect(0, 36, page.lw, 40, "#ffffff")
    page.rect(80, 41, min(900, page.lw - 160), 30, "#f1f3f4", radius=15)
    page.text(100, 41, site["url"], face, 13, "#5f6368", pitch=30)
    page.block([site["url"]])
    page.hline(0, 76, page.lw, "#d0d3d8")
    x0, width = centred(page, 1080)
    y = 76 + 14
    # Navigation: the site's name, then its sections.
    x = x0
    for i, item in enumerate(site["nav"]):
        item_size = size + 4 if i == 0 else size
        page.text(x, y, item, face, item_size, "#1a5fb4" if i == 0 else "#333333", pitch=40)
        x += page.width_of(item, face, item_size) + (48 if i == 0 else 30)
    page.block(["\t".join(site["nav"])])
    y += 40 + 10
    page.hline(0, y, page.lw, "#eeeeee")
    y += 30
    page.text(x0, y, site["heading"], face, 32, "#111111", pitch=48)
    page.block([site["heading"]])
    y += 48 + 10
    lead = wrap(page, site["lead"], face, size + 2, min(760, width))
    for line in lead:
        page.text(x0, y, line, face, size + 2, "#444444", pitch=round((size + 2) * 1.6))
        y += round((size + 2) * 1.6)
    page.block(lead)
    y += 18
    x = x0
    for i, words in enumerate(site["buttons"]):
        w = page.width_of(words, face, size + 1) + 48
        if i == 0:
            page.rect(x, y, w, 42, "#1a6fd8", radius=6)
            page.text(x + 24, y, words, face, size + 1, "#ffffff", pitch=42)
        else:
            page.rect(x, y, w, 42, "#ffffff", radius=6, stroke="#1a6fd8")
            page.text(x + 24, y, words, face, size + 1, "#1a6fd8", pitch=42)
        x += w + 16
    page.block(["\t".join(site["buttons"])])
    y += 42 + 36
    # Three cards side by side; each reads as a block of its own.
    gap = 32
    card_w = (width - 2 * gap) / 3
    pitch = round(size * 1.55)
    wrapped = [wrap(page, body, face, size, card_w - 40) for _, body in site["cards"]]
    card_h = 20 + 34 + max(len(w) for w in wrapped) * pitch + 20
    for i, ((card_title, _), lines) in enumerate(zip(site["cards"], wrapped)):
        cx = x0 + i * (card_w + gap)
        page.rect(cx, y, card_w, card_h, "#fafbfc", radius=8, stroke="#e1e4e8")
        page.text(cx + 20, y + 20, card_title, face, size + 4, "#111111", pitch=30)
        for j, line in enumerate(lines):
            page.text(cx + 20, y + 54 + j * pitch, line, face, size, "#444444", pitch=pitch)
        page.block([card_title] + lines)
    y += card_h + 32
    for link in site["links"]:
        page.text(x0, y, link, face, size, "#1a0dab", pitch=30)
        w = page.width_of(link, face, size)
        page.hline(x0, y + 30 - 6, w, "#1a0dab")
        y += 30
    page.block(site["links"])
    y += 24
    page.rect(0, y, page.lw, 56, "#f5f5f5")
    x = x0
    for item in site["footer"]:
        page.text(x, y, item, face, size - 1, "#666666", pitch=56)
        x += page.width_of(item, face, size - 1) + 32
    page.block(["\t".join(site["footer"])])


def paragraphs(pool, start, count):
    return [pool[(start + i) % len(pool)] for i in range(count)]


def with_headings(pool, start, count, headings):
    """Paragraphs with a subheading before every second one."""
    items = []
    for i, text in enumerate(paragraphs(pool, start, count)):
        if i % 2 == 0 and i // 2 < len(headings):
            items.append(("h", headings[i // 2]))
        items.append(text)
    return items


TWIN = dict(lang="mixed", face="microhei", size=14, title="城市观察 - 阅读模式",
            heading="城市更新：老车站、新地铁和更多的自行车道", byline="2024年5月20日 · 本报记者 李明 · 阅读约 8 分钟",
            items=paragraphs(T.MIXED, 0, 16) + paragraphs(T.ZH, 16, 8), columns=2, maxw=1400)

# (name, width, height, scaling %, builder, its arguments). The first two
# pages are one page at 1920x1080 and at 3840x2160 100 %.
PAGES = [
    ("article2_mixed", 1920, 1080, 100, article, TWIN),
    ("article2_mixed_twin", 3840, 2160, 100, article, TWIN),
    ("article2_mixed", 3840, 2160, 200, article, TWIN),
    ("article1_en", 1280, 800, 100, article, dict(
        lang="en", face="serif", size=15, title="Riverside Weekly - Reader",
        heading="What next for the old railway yard?", byline="Published 20 May 2024 by Anna Wright",
        items=paragraphs(T.EN, 0, 4), columns=1, maxw=760)),
    ("article1_zh", 2560, 1440, 150, article, dict(
        lang="zh", face="uming", size=16, title="生活周刊 - 阅读模式",
        heading="一座城市的春天", byline="二〇二四年四月 · 编辑部",
        items=paragraphs(T.ZH, 0, 7), columns=1, maxw=760)),
    ("article3_zh", 3840, 2160, 150, article, dict(
        lang="zh", face="microhei", size=14, title="晨报 - 城市版",
        heading="城市生活：公园、图书馆和新地铁", byline="本报综合报道 · 五月二十日",
        items=paragraphs(T.ZH, 2, 20), columns=3, maxw=1800)),
    ("article3_en", 2560, 1440, 100, article, dict(
        lang="en", face="sans", size=13, title="The Harbour Gazette",
        heading="A week in the city: parks, libraries and bicycles", byline="Staff reports, 18 May 2024",
        items=paragraphs(T.EN, 2, 12), columns=3, maxw=1800)),
    ("sidebar_mixed", 1920, 1080, 100, sidebar, dict(
        lang="mixed", face="zenhei", size=14, title="产品文档 - 帮助中心",
        nav_title="帮助中心", nav=["快速开始", "安装与升级", "产品更新", "搜索服务", "打印机设置", "常见问题", "联系我们"],
        heading="产品更新说明", items=paragraphs(T.MIXED, 0, 9), maxw=900)),
    ("sidebar_zh", 1280, 800, 150, sidebar, dict(
        lang="zh", face="microhei", size=13, title="城市指南",
        nav_title="目录", nav=["公园", "图书馆", "博物馆", "交通", "美食"],
        heading="周末去哪儿", items=paragraphs(T.ZH, 0, 2), maxw=900)),
    ("sidebar_en", 3840, 2160, 100, sidebar, dict(
        lang="en", face="sans", size=15, title="Help Center - Northwind",
        nav_title="Contents", nav=["Getting started", "Installing", "Updates", "Search", "Storage", "Contact"],
        heading="Installing the update", items=paragraphs(T.EN, 10, 8), maxw=820)),
    ("form_en", 1920, 1080, 100, form, dict(
        lang="en", face="sans", size=13, title="Settings", heading="Settings", sections=T.FORM_EN,
        buttons=["Save", "Cancel"])),
    ("form_zh", 3840, 2160, 200, form, dict(
        lang="zh", face="microhei", size=14, title="设置", heading="个人设置", sections=T.FORM_ZH,
        buttons=["保存", "取消"])),
    ("form_mixed", 1280, 800, 100, form, dict(
        lang="mixed", face="microhei", size=13, title="系统信息", heading="关于本机", sections=T.FORM_MIXED,
        buttons=["复制", "关闭"])),
    ("table_mixed", 1920, 1080, 100, table, dict(
        lang="mixed", face="microhei", size=14, title="订单管理 - 后台", heading="五月订单",
        header=T.TABLE_MIXED[0], rows=T.TABLE_MIXED[1], footer="共 12 条记录，第 1 页")),
    ("table_en", 2560, 1440, 200, table, dict(
        lang="en", face="sans", size=13, title="Billing - Invoices", heading="Invoices for April",
        header=T.TABLE_EN[0], rows=T.TABLE_EN[1], footer="Showing 10 of 10 invoices")),
    ("chat_zh", 1280, 800, 100, chat, dict(lang="zh", face="microhei", size=15, contact="周末爬山小分队",
                                           messages=T.CHAT_ZH)),
    ("chat_mixed", 2560, 1440, 150, chat, dict(lang="mixed", face="zenhei", size=14, contact="发布小组",
                                               messages=T.CHAT_MIXED)),
    ("code_en", 1920, 1080, 100, code, dict(lang="en", face="mono", size=14, tab="wordcount.c", lines=T.CODE_EN,
                                            status=["Ln 31, Col 5", "Spaces: 4", "UTF-8", "C"])),
    ("code_mixed", 3840, 2160, 100, code, dict(lang="mixed", face="microhei", size=15, tab="orders.py",
                                               lines=T.CODE_MIXED, status=["行 22，列 9", "空格: 4", "UTF-8", "Python"])),
    ("dark_zh", 1920, 1080, 150, article, dict(
        lang="zh", face="zenhei", size=14, title="夜间模式 - 生活随笔",
        heading="山里的清晨", byline="作者 王芳 · 六月一日", items=with_headings(T.ZH, 13, 4, ["晨雾", "新地铁"]),
        columns=1, maxw=900, colours=DARK)),
    ("dark_en", 2560, 1440, 100, article, dict(
        lang="en", face="sans", size=15, title="Notes - Dark",
        heading="Field notes from the harbour", byline="Updated 2 June 2024",
        items=with_headings(T.EN, 6, 6, ["Tea on the hills", "The harbour museum", "Before you install"]),
        columns=2, maxw=1500, colours=DARK)),
    ("web_en", 1920, 1080, 100, web, dict(lang="en", face="sans", size=14, site=T.WEB_EN)),
    ("web_zh", 3840, 2160, 150, web, dict(lang="zh", face="microhei", size=15, site=T.WEB_ZH)),
    ("web_mixed", 1280, 800, 100, web, dict(lang="mixed", face="zenhei", size=13, site=T.WEB_MIXED)),
]

KIND = {article: "article", sidebar: "sidebar", form: "form", table: "table", chat: "chat", code: "code",
        web: "web"}


def kind_of(builder, arguments):
    if builder is article:
        if arguments.get("colours") is DARK:
            return "dark"
        return f"article{arguments['columns']}"
    return KIND[builder]


def render(number, name, width, height, scaling, builder, arguments, out):
    if builder is code:
        background = "#1e1e1e"
    elif builder is chat or arguments.get("colours") is DARK:
        background = DARK["page"]
    else:
        background = LIGHT["page"]
    page = Page(name, width, height, scaling, background)
    builder(page, **arguments)
    if page.bottom > page.lh:
        sys.exit(f"{name} {width}x{height} {scaling}%: the layout runs {page.bottom - page.lh:.0f} px past the bottom")
    file = f"{number:02d}_{name}_{width}x{height}_{scaling}.bmp"
    path = os.path.join(out, file)
    subprocess.run(["convert"] + page.args + ocr_corpus.output_args(path), check=True)
    check_bmp(path, width, height)
    text = page.truth()
    kind = kind_of(builder, arguments)
    lines = [line for line in text.split("\n") if line]
    return {"file": file, "name": name, "width": width, "height": height, "scaling": scaling, "kind": kind,
            "language": arguments["lang"], "text_px": page.px(arguments["size"]),
            "tags": [f"kind:{kind}", f"size:{width}x{height}", f"scaling:{scaling}%", f"lang:{arguments['lang']}"],
            "lines": len(lines), "text": text}


def check_bmp(path, width, height):
    """The page is a 24-bit uncompressed BMP of its screen's size
    (ocr_corpus.check_bmp holds small pictures to a smaller bound)."""
    with open(path, "rb") as f:
        head = f.read(54)
    w, h, _, bits, compression = struct.unpack("<iiHHI", head[18:34])
    if head[:2] != b"BM" or bits != 24 or compression != 0 or (w, abs(h)) != (width, height):
        sys.exit(f"{path}: not a {width}x{height} 24-bit uncompressed BMP")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="directory for the pages and truth.json")
    parser.add_argument("--only", help="render only these pages (names, comma-separated; truth.json lists them)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    only = set(args.only.split(",")) if args.only else None
    started = time.monotonic()
    truth = []
    for number, (name, width, height, scaling, builder, arguments) in enumerate(PAGES, 1):
        if only and name not in only:
            continue
        truth.append(render(number, name, width, height, scaling, builder, arguments, args.out))
    # The twin: the same page on a 3840x2160 screen at 100 % as at 1920x1080.
    for entry in truth:
        if entry["name"].endswith("_twin"):
            entry["twin_of"] = next((e["file"] for e in truth if e["name"] == entry["name"][:-len("_twin")]
                                     and (e["width"], e["height"], e["scaling"]) == (1920, 1080, 100)), None)
    with open(os.path.join(args.out, "truth.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print(f"{len(truth)} pages, {sum(p['lines'] for p in truth)} lines in {args.out} "
          f"({time.monotonic() - started:.1f} s)")


if __name__ == "__main__":
    main()
