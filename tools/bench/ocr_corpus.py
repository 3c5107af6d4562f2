#!/usr/bin/env python3
"""Renders the recogniser's accuracy corpus: screen-like pictures of text.

Each picture is drawn by ImageMagick's convert (antialiased, 72 dpi so a
point size is a pixel size) and saved as a 24-bit uncompressed BMP, the kind
of file the capture command hands to the recogniser. DIR/truth.json lists
every picture with the exact text drawn in it (lines joined by "\\n") and its
tags (face, size band, background kind, language, content, line count).
The same command gives the same bytes every time.

Usage: ocr_corpus.py --out DIR [--variant N]
"""
import argparse
import json
import os
import struct
import subprocess
import sys

# Face key -> (font file, face index inside it, tag). Latin-only faces only
# ever get Latin text; every character is checked against the face below.
FACES = {
    "microhei": ("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, "wqy-microhei"),
    "zenhei": ("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0, "wqy-zenhei"),
    "uming": ("/usr/share/fonts/truetype/arphic/uming.ttc", 0, "uming"),
    "sans": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, "dejavu-sans"),
    "serif": ("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0, "dejavu-serif"),
    "mono": ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, "dejavu-mono"),
}

# Colour scheme -> (background, text colour, background kind for the tags).
SCHEMES = {
    "white": ("#ffffff", "#000000", "black-on-white"),
    "dark": ("#1e1e1e", "#d4d4d4", "dark"),
    "dark2": ("#252526", "#ffffff", "dark"),
    "dark3": ("#121212", "#e0e0e0", "dark"),
    "grey": ("#ffffff", "#767676", "grey-on-white"),
    "grey2": ("#ffffff", "#8a8a8a", "grey-on-white"),
    "light": ("#f0f0f0", "#1f1f1f", "dark-on-light-grey"),
    "light2": ("#e8e8e8", "#333333", "dark-on-light-grey"),
    "light3": ("#f5f5f5", "#000000", "dark-on-light-grey"),
}

BUTTON_COLOURS = {"red": "#d93025", "blue": "#1a6fd8", "green": "#2e8540"}

# Margins around the content, cycled through the pictures: like the slack a
# user leaves when dragging a capture rectangle around some text.
MARGINS = [(6, 4), (12, 8), (20, 14), (4, 3), (9, 12), (16, 6), (8, 18), (14, 10)]

MAX_WIDTH, MAX_HEIGHT = 900, 300


def text(name, words, face, size, scheme, content, interline=0):
    return {"name": name, "kind": "text", "text": words, "face": face, "size": size,
            "scheme": scheme, "content": content, "interline": interline}


def button(name, labels, face, size, colour, content="ui", page="#ffffff", radius=5):
    """One button, or a row of them; labels is a list of (words, colour)."""
    if isinstance(labels, str):
        labels = [(labels, colour)]
    return {"name": name, "kind": "button", "labels": labels, "face": face, "size": size,
            "page": page, "radius": radius, "content": content}


def table(name, rows, face, size, scheme, header_fill=None):
    return {"name": name, "kind": "table", "rows": rows, "face": face, "size": size,
            "scheme": scheme, "content": "table", "header_fill": header_fill}


CORPUS = [
    # Black on white.
    text("menu_zh_microhei_12", "文件 编辑 查看 帮助", "microhei", 12, "white", "ui"),
    text("menu_zh_zenhei_14", "文件 编辑 查看 工具 帮助", "zenhei", 14, "white", "ui"),
    text("saved_zh_uming_16", "保存成功", "uming", 16, "white", "ui"),
    text("network_zh_microhei_13", "网络连接已断开，请稍后重试。", "microhei", 13, "white", "message"),
    text("delete_zh_zenhei_18", "您确定要删除这个文件吗？\n此操作无法撤销。", "zenhei", 18, "white", "message"),
    text("menu_en_sans_12", "File Edit View Help", "sans", 12, "white", "ui"),
    text("save_en_serif_20", "Save changes before closing?", "serif", 20, "white", "message"),
    text("fox_en_mono_14", "The quick brown fox jumps over the lazy dog.", "mono", 14, "white", "message"),
    text("version_mixed_microhei_14", "版本 2.3.1 (64-bit)", "microhei", 14, "white", "ui"),
    text("browser_mixed_zenhei_24", "下载 Chrome 浏览器", "zenhei", 24, "white", "ui"),
    text("date_sans_11", "2024-03-15 14:32:08", "sans", 11, "white", "numbers"),
    text("path_mono_13", "C:\\Users\\Admin\\Documents\\report.docx", "mono", 13, "white", "numbers"),
    text("settings_zh_microhei_48", "设置", "microhei", 48, "white", "ui"),
    text("welcome_en_serif_40", "Welcome back", "serif", 40, "white", "message"),
    text("system_zh_uming_14", "系统设置\n显示与亮度\n声音与通知\n电源和睡眠", "uming", 14, "white", "ui", 6),
    text("file_menu_en_sans_13", "Open Recent\nClose Window\nQuit", "sans", 13, "white", "ui", 8),
    text("updates_en_serif_11", "Check for updates", "serif", 11, "white", "ui"),
    text("help_zh_uming_12", "帮助与反馈", "uming", 12, "white", "ui"),
    text("url_mono_12", "https://www.example.com/login?id=42", "mono", 12, "white", "numbers"),
    text("meeting_mixed_microhei_36", "今天 14:30 会议室 A", "microhei", 36, "white", "message"),
    text("price_en_serif_22", "Only €12.50 per month", "serif", 22, "white", "numbers"),
    text("mail_mixed_zenhei_13", "发送到 user@example.com\n抄送 admin@example.org", "zenhei", 13, "white", "numbers"),

    # Dark mode.
    text("updating_zh_microhei_14", "正在下载更新，请勿关闭电源。", "microhei", 14, "dark", "message"),
    text("copied_zh_zenhei_12", "已复制到剪贴板", "zenhei", 12, "dark2", "message"),
    text("retry_en_sans_12", "Connection lost. Retrying in 5 seconds...", "sans", 12, "dark", "message"),
    text("prefs_en_sans_16", "Settings\nPrivacy\nUpdates", "sans", 16, "dark", "ui", 6),
    text("ping_mono_14", "$ ping 192.168.1.100", "mono", 14, "dark", "numbers"),
    text("cpu_mixed_zenhei_20", "CPU 使用率 37%", "zenhei", 20, "dark2", "numbers"),
    text("memory_zh_uming_18", "内存不足，无法完成操作。", "uming", 18, "dark", "message"),
    text("chapter_en_serif_28", "Chapter 3: The Long Road Home", "serif", 28, "dark3", "message"),
    text("selected_zh_microhei_11", "共 128 项，已选择 3 项", "microhei", 11, "dark", "numbers"),
    text("wireless_mixed_microhei_15", "Wi-Fi 已连接\n蓝牙 已关闭", "microhei", 15, "dark2", "ui"),
    text("progress_zh_zenhei_13", "下载进度 87.5%", "zenhei", 13, "dark", "numbers"),
    text("address_mono_10", "192.168.1.100:8080", "mono", 10, "dark", "numbers"),
    text("notfound_en_sans_24", "Error: file not found (code 404)", "sans", 24, "dark3", "message"),

    # Grey text on white.
    text("captcha_zh_microhei_14", "请输入验证码", "microhei", 14, "grey", "ui"),
    text("search_en_sans_14", "Search the web", "sans", 14, "grey2", "ui"),
    text("updated_en_sans_11", "Last updated 5 minutes ago", "sans", 11, "grey", "message"),
    text("lastlogin_zh_zenhei_12", "上次登录时间：2024年3月15日 09:41", "zenhei", 12, "grey", "numbers"),
    text("terms_en_serif_13", "Terms of Service and Privacy Policy", "serif", 13, "grey", "ui"),
    text("filename_mixed_uming_15", "提示：文件名不能包含下列字符\n\\ / : * ? \" < > |", "uming", 15, "grey", "message"),
    text("copyright_en_sans_10", "© 2019-2024 All rights reserved.", "sans", 10, "grey", "message"),
    text("empty_zh_zenhei_20", "暂无数据", "zenhei", 20, "grey2", "ui"),
    text("projectpath_sans_15", "D:\\Projects\\demo\\main.cpp", "sans", 15, "grey", "numbers"),

    # Dark text on light grey.
    text("newfolder_zh_microhei_13", "新建文件夹", "microhei", 13, "light", "ui"),
    text("login_zh_zenhei_14", "用户名\n密码\n记住我\n忘记密码？", "zenhei", 14, "light2", "ui", 10),
    text("login_en_sans_12", "Username\nPassword\nRemember me\nForgot password?", "sans", 12, "light", "ui", 8),
    text("readme_mixed_microhei_16", "打开 README.md 文件", "microhei", 16, "light", "ui"),
    text("shortcut_mixed_uming_14", "使用 Ctrl+C 复制，Ctrl+V 粘贴", "uming", 14, "light3", "message"),
    text("total_en_serif_18", "Total: $1,024.50 (tax incl.)", "serif", 18, "light2", "numbers"),
    text("email_sans_14", "support@example.com", "sans", 14, "light", "numbers"),
    text("phone_mono_12", "+86 138-0013-8000", "mono", 12, "light3", "numbers"),
    text("loginfail_zh_microhei_12", "登录失败：用户名或密码错误。\n剩余尝试次数：4", "microhei", 12, "light", "message"),
    text("complete_en_sans_32", "Download complete", "sans", 32, "light2", "message"),
    text("yuan_zenhei_24", "¥1,299.00", "zenhei", 24, "light", "numbers"),
    text("meeting_notes_mixed_uming_13", "会议纪要 2024-05-20\n参会人员：8 人\n下次会议：周五 10:00",
         "uming", 13, "light3", "message", 4),

    # White text on coloured buttons.
    button("ok_zh_microhei_14", "确定", "microhei", 14, "blue"),
    button("cancel_zh_microhei_14", "取消", "microhei", 14, "red", page="#f3f3f3", radius=0),
    button("save_zh_zenhei_16", "保存", "zenhei", 16, "green"),
    button("ok_en_sans_13", "OK", "sans", 13, "blue", radius=0),
    button("cancel_en_sans_12", "Cancel", "sans", 12, "red", radius=4),
    button("signin_en_sans_18", "Sign in", "sans", 18, "green", page="#ffffff", radius=8),
    button("update_zh_uming_20", "立即更新", "uming", 20, "blue", radius=6),
    button("delete_zh_zenhei_12", "删除", "zenhei", 12, "red", radius=3),
    button("next_en_serif_16", "Next", "serif", 16, "green", radius=0, page="#f0f0f0"),
    button("okcancel_zh_microhei_13", [("确定", "blue"), ("取消", "red")], "microhei", 13, None),
    button("applycancel_en_sans_11", [("Apply", "green"), ("Cancel", "red")], "sans", 11, None, page="#f3f3f3"),
    button("nextstep_zh_microhei_28", "下一步", "microhei", 28, "green", radius=10),
    button("browser_mixed_zenhei_15", "下载 Chrome 浏览器", "zenhei", 15, "blue", radius=4),
    button("buy_en_sans_15", "Buy now $9.99", "sans", 15, "red", content="numbers", radius=6),

    # Small tables with cell borders; one line of truth per row.
    table("files_zh_microhei_13", [["名称", "大小", "类型"], ["报告.docx", "24 KB", "文档"],
                                    ["照片.jpg", "1.2 MB", "图片"]], "microhei", 13, "white", "#f2f2f2"),
    table("shopping_en_sans_12", [["Name", "Qty", "Price"], ["Apple", "3", "$1.20"], ["Bread", "1", "$2.50"]],
          "sans", 12, "white"),
    table("payments_mixed_zenhei_14", [["日期", "金额"], ["2024-01-05", "¥350.00"], ["2024-02-11", "¥1,280.00"]],
          "zenhei", 14, "light", "#dcdcdc"),
    table("hosts_en_mono_13", [["Host", "Status"], ["db-01", "Online"], ["web-02", "Offline"]], "mono", 13, "dark"),
    table("contacts_zh_uming_16", [["姓名", "电话"], ["张伟", "138-0013-8000"]], "uming", 16, "white"),
]


def magick_text(words):
    """Words as convert's label: takes them literally: it reads backslash and
    percent as escapes, so both are doubled."""
    return words.replace("\\", "\\\\").replace("%", "%%")


def font_args(face, size):
    path, index, _ = FACES[face]
    assert index == 0, "convert opens the first face of a collection"
    return ["-font", path, "-pointsize", str(size), "-density", "72", "-antialias"]


def label_sizes(face, size, labels, interline=0):
    """Width and height in pixels of each text as a label: draws it."""
    command = ["convert", "-background", "none"] + font_args(face, size)
    command += ["-interline-spacing", str(interline)]
    command += ["label:" + magick_text(words) for words in labels]
    command += ["-format", "%w %h\n", "info:"]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    return [(int(out[i]), int(out[i + 1])) for i in range(0, len(out), 2)]


_charsets = {}


def face_charset(face):
    """The code points the face has, as fc-query lists them."""
    path, index, _ = FACES[face]
    return font_charset(path, index)


def font_charset(path, index=0):
    """The code points of face index in the font file, as fc-query lists them."""
    if (path, index) not in _charsets:
        ranges = subprocess.run(["fc-query", "-i", str(index), "-f", "%{charset}", path],
                                check=True, capture_output=True, text=True).stdout.split()
        points = set()
        for r in ranges:
            first, _, last = r.partition("-")
            points.update(range(int(first, 16), int(last or first, 16) + 1))
        _charsets[(path, index)] = points
    return _charsets[(path, index)]


def check_glyphs(name, face, words):
    missing = sorted({c for c in words if c != "\n" and ord(c) not in face_charset(face)})
    if missing:
        sys.exit(f"{name}: {FACES[face][2]} has no glyph for {''.join(missing)!r}")


def output_args(path):
    # TrueColor keeps a grey-only picture at 24 bits instead of a palette.
    return ["-alpha", "off", "-type", "TrueColor", "-compress", "None", "BMP3:" + path]


def render_text(item, margin, path):
    background, colour, _ = SCHEMES[item["scheme"]]
    command = ["convert", "-background", background, "-fill", colour] + font_args(item["face"], item["size"])
    command += ["-interline-spacing", str(item["interline"]), "label:" + magick_text(item["text"])]
    command += ["-bordercolor", background, "-border", "%dx%d" % margin]
    subprocess.run(command + output_args(path), check=True)
    return item["text"]


def render_button(item, margin, path):
    face, size = item["face"], item["size"]
    words = [w for w, _ in item["labels"]]
    sizes = label_sizes(face, size, words)
    pad_x, pad_y, gap = max(10, size), max(4, size // 2), max(8, size // 2)
    height = max(h for _, h in sizes) + 2 * pad_y
    width = sum(w + 2 * pad_x for w, _ in sizes) + gap * (len(sizes) - 1)
    command = ["convert", "-size", "%dx%d" % (width + 2 * margin[0], height + 2 * margin[1]), "xc:" + item["page"]]
    x = margin[0]
    for (words_here, colour), (w, h) in zip(item["labels"], sizes):
        right, bottom = x + w + 2 * pad_x - 1, margin[1] + height - 1
        r = item["radius"]
        shape = f"roundrectangle {x},{margin[1]} {right},{bottom} {r},{r}" if r else \
            f"rectangle {x},{margin[1]} {right},{bottom}"
        command += ["-fill", BUTTON_COLOURS[colour], "-stroke", "none", "-draw", shape]
        command += ["(", "-background", "none", "-fill", "#ffffff"] + font_args(face, size)
        command += ["label:" + magick_text(words_here), ")"]
        command += ["-geometry", "+%d+%d" % (x + pad_x, margin[1] + (height - h) // 2), "-composite"]
        x = right + 1 + gap
    subprocess.run(command + output_args(path), check=True)
    return " ".join(words)


def render_table(item, margin, path):
    background, colour, _ = SCHEMES[item["scheme"]]
    face, size, rows = item["face"], item["size"], item["rows"]
    line = "#5a5a5a" if SCHEMES[item["scheme"]][2] == "dark" else "#a0a0a0"
    sizes = label_sizes(face, size, [cell for row in rows for cell in row])
    columns = len(rows[0])
    pad_x, pad_y = 8, 4
    col_w = [max(sizes[r * columns + c][0] for r in range(len(rows))) + 2 * pad_x for c in range(columns)]
    row_h = max(h for _, h in sizes) + 2 * pad_y
    xs = [margin[0] + sum(col_w[:c]) + c for c in range(columns + 1)]  # border columns
    ys = [margin[1] + r * (row_h + 1) for r in range(len(rows) + 1)]
    command = ["convert", "-size", "%dx%d" % (xs[-1] + 1 + margin[0], ys[-1] + 1 + margin[1]), "xc:" + background]
    if item["header_fill"]:
        command += ["-fill", item["header_fill"], "-stroke", "none",
                    "-draw", f"rectangle {xs[0]},{ys[0]} {xs[-1]},{ys[1]}"]
    # Lines through pixel centres stay one pixel wide when antialiased.
    draw = " ".join([f"line {x + .5},{ys[0] + .5} {x + .5},{ys[-1] + .5}" for x in xs] +
                    [f"line {xs[0] + .5},{y + .5} {xs[-1] + .5},{y + .5}" for y in ys])
    command += ["-fill", "none", "-stroke", line, "-strokewidth", "1", "-draw", draw, "-stroke", "none"]
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            command += ["(", "-background", "none", "-fill", colour] + font_args(face, size)
            command += ["label:" + magick_text(cell), ")"]
            command += ["-geometry", "+%d+%d" % (xs[c] + 1 + pad_x, ys[r] + 1 + pad_y), "-composite"]
    subprocess.run(command + output_args(path), check=True)
    return "\n".join(" ".join(row) for row in rows)


def size_band(size):
    for low, high in ((10, 14), (15, 20), (21, 30), (31, 48)):
        if low <= size <= high:
            return f"{low}-{high}px"
    raise ValueError(f"size {size} outside 10-48 px")


def language(words):
    cjk = any("\u3000" <= c <= "\u9fff" or "\uff00" <= c <= "\uffef" for c in words)
    latin = any(c.isascii() and c.isalpha() for c in words)
    return "mixed" if cjk and latin else "zh" if cjk else "en" if latin else "numeric"


def check_bmp(path):
    """The file is a 24-bit uncompressed BMP of a modest size."""
    with open(path, "rb") as f:
        head = f.read(54)
    width, height, _, bits, compression = struct.unpack("<iiHHI", head[18:34])
    if head[:2] != b"BM" or bits != 24 or compression != 0:
        sys.exit(f"{path}: not a 24-bit uncompressed BMP")
    if width > MAX_WIDTH or abs(height) > MAX_HEIGHT:
        sys.exit(f"{path}: {width}x{abs(height)} is larger than {MAX_WIDTH}x{MAX_HEIGHT}")
    return width, abs(height)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="directory for the pictures and truth.json")
    parser.add_argument("--variant", type=int, default=0,
                        help="a held-out rendering of the same texts: every size this many pixels larger "
                             "and the margins shifted (default 0, the corpus itself)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    names = [item["name"] for item in CORPUS]
    assert len(names) == len(set(names)), "picture names must be unique"

    truth = []
    for number, item in enumerate(CORPUS):
        if args.variant:
            item = dict(item, size=min(item["size"] + args.variant, 48))
        file = f"{number + 1:02d}_{item['name']}.bmp"
        path = os.path.join(args.out, file)
        margin = MARGINS[(number + 3 * args.variant) % len(MARGINS)]
        if item["kind"] == "text":
            words = render_text(item, margin, path)
            background = SCHEMES[item["scheme"]][2]
        elif item["kind"] == "button":
            words = render_button(item, margin, path)
            background = "button"
        else:
            words = render_table(item, margin, path)
            background = SCHEMES[item["scheme"]][2]
        check_glyphs(file, item["face"], words)
        width, height = check_bmp(path)
        tags = [f"face:{FACES[item['face']][2]}", f"size:{size_band(item['size'])}", f"bg:{background}",
                f"lang:{language(words)}", f"content:{item['content']}", f"lines:{words.count(chr(10)) + 1}"]
        if item["kind"] == "button":
            tags += sorted({f"button:{c}" for _, c in item["labels"]})
        truth.append({"file": file, "text": words, "tags": tags, "size_px": item["size"],
                      "width": width, "height": height})

    with open(os.path.join(args.out, "truth.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print(f"{len(truth)} pictures in {args.out}")


if __name__ == "__main__":
    main()
