#!/bin/bash
# make run: SnapText under Wine, from build/run/ with the recogniser
# Windows.Media.Ocr.Cli.exe and its engine beside it. With a DISPLAY it runs there until it
# is closed. Without one it shows the whole job on a private Xvfb: a window of
# sample text, a capture driven with xdotool, the recognised text printed here
# and screenshots in build/demo/; everything it started is stopped at the end.
# SNAPTEXT_BUILD picks the build to run (build/win64 unless told otherwise).
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/xvfb.sh"

BUILD="${SNAPTEXT_BUILD:-$ROOT/build/win64}"
EXE="$BUILD/SnapText.exe"
if [ ! -f "$EXE" ]; then
  echo "run: $EXE is missing; build it with make build" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ]; then
  RUN_DIR="$ROOT/build/run"
  mkdir -p "$RUN_DIR"
  cp "$EXE" "$RUN_DIR/"
  bash "$ROOT/scripts/stage-ocr.sh" "$BUILD" "$RUN_DIR" || exit 1
  snaptext_prefix
  snaptext_font_links
  cd "$RUN_DIR" && exec wine SnapText.exe
fi

# The program's own locale: its texts are code page 936, and the recogniser
# writes the Chinese it reads in the ANSI code page, which is 936 only here.
export LANG=zh_CN.UTF-8
DEMO_DIR="$ROOT/build/demo"
rm -rf "$DEMO_DIR"
mkdir -p "$DEMO_DIR"
start_xvfb 1280x800x24 || exit 1
snaptext_prefix
trap stop_wine_and_xvfb EXIT
wineserver -p
SNAPTEXT_UI_BUILD="$BUILD" python3 "$ROOT/scripts/demo.py" --out "$DEMO_DIR"
