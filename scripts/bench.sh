#!/bin/bash
# make bench: runs tools/bench (snaptext_bench.exe) under Wine on Xvfb screens
# of 1280x800, 1920x1080 and 3840x2160 in turn (the program's rows and the
# bare platform calls they make), then the endurance loop, and prints one
# table, also written to build/bench/results.md.
#   SNAPTEXT_BENCH_BUILD   build tree with the benchmark (default build/win64)
#   SNAPTEXT_BENCH_SIZES   screens to measure (default "1280x800 1920x1080 3840x2160")
#   SNAPTEXT_BENCH_CAPTURES  captures of the endurance loop (default 100; 0 skips it)
#   SNAPTEXT_WINEPREFIX    Wine prefix (default build/wine-bench)
#   SNAPTEXT_BENCH_ACCURACY  0 skips the recogniser's accuracy corpus
#   SNAPTEXT_BENCH_PAGES   0 skips the recogniser on whole pages (the page corpus)
#   SNAPTEXT_BENCH_REAL    0 skips the recogniser on pages drawn by real programs (the real-program corpus)
#   SNAPTEXT_BENCH_TESSERACT  0 leaves out Tesseract, read beside the recogniser on both kinds of pages
# What the pages need beyond scripts/setup.sh (a browser, a terminal, their
# fonts, Tesseract) is installed by scripts/bench-setup.sh when missing.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${SNAPTEXT_BENCH_BUILD:-$ROOT/build/win64}"
SIZES="${SNAPTEXT_BENCH_SIZES:-1280x800 1920x1080 3840x2160}"
CAPTURES="${SNAPTEXT_BENCH_CAPTURES:-100}"
export SNAPTEXT_WINEPREFIX="${SNAPTEXT_WINEPREFIX:-$ROOT/build/wine-bench}"
source "$ROOT/scripts/wine-env.sh"
source "$ROOT/scripts/xvfb.sh"

BENCH="$BUILD/bench/snaptext_bench.exe"
if [ ! -f "$BENCH" ]; then
  echo "bench: $BENCH is missing (configure with -DSNAPTEXT_TESTS=ON and build)" >&2
  exit 1
fi
OUT="$ROOT/build/bench"
mkdir -p "$OUT"
RAW="$OUT/raw.jsonl"
LOG="$OUT/bench.log"
: >"$RAW"
: >"$LOG"
rm -f "$OUT/page-accuracy.json" "$OUT/real-accuracy.json"
PAGES="${SNAPTEXT_BENCH_PAGES:-1}"
REAL="${SNAPTEXT_BENCH_REAL:-1}"
TESSERACT=()
[ "${SNAPTEXT_BENCH_TESSERACT:-1}" = 0 ] || TESSERACT=(--tesseract)
if [ "$PAGES" != 0 ] || [ "$REAL" != 0 ]; then
  bash "$ROOT/scripts/bench-setup.sh" >&2 ||
    echo "bench: scripts/bench-setup.sh failed: pages drawn by real programs and Tesseract may be missing" >&2
fi
snaptext_prefix
# The capture command hides the main window and the overlay: the
# benchmark's own prefix has unmanaged windows, so no hide waits for a
# window manager.
snaptext_unmanaged_windows
wineserver -w
trap stop_wine_and_xvfb EXIT

# One benchmark process on the current display; its JSON lines go to RAW.
run_bench() {
  (cd "$BUILD/bench" && timeout 900 wine ./snaptext_bench.exe "$@" </dev/null) >>"$RAW" 2>>"$LOG"
  local rc=$?
  [ $rc -eq 0 ] || echo "bench: '$*' ended with $rc (see $LOG)" >&2
}

# The benchmark from a directory of its own with the real recogniser beside
# it (the capture command runs the one in its run directory).
run_real_recognizer() {
  local dir="$OUT/real-recognizer"
  mkdir -p "$dir"
  cp "$BENCH" "$dir/"
  bash "$ROOT/scripts/stage-ocr.sh" "$BUILD" "$dir" || return 1
  (cd "$dir" && timeout 900 wine ./snaptext_bench.exe "$@" </dev/null) >>"$RAW" 2>>"$LOG"
  local rc=$?
  [ $rc -eq 0 ] || echo "bench: real recogniser '$*' ended with $rc (see $LOG)" >&2
  # The benchmark stops the resident engine it used; this ends one a failed
  # run left (its output away from any pipe).
  stop_resident_engine "$dir"
}

# Ends the resident engine of the recogniser in that folder, if one runs.
stop_resident_engine() {
  wine "$1/Windows.Media.Ocr.Cli.exe" --stop-engine </dev/null >/dev/null 2>&1 || true
}

on_screen() {
  local size="$1"
  shift
  start_xvfb "${size}x24" || return 1
  # Wine's display driver reads the screen size when it starts: one
  # wineserver per screen.
  wineserver -p
  "$@"
  stop_wine_and_xvfb
}

measure_size() {
  local size="$1"
  echo "bench: ${size}" >&2
  run_bench rows floor,move-drawing,move-drawing-full,move-selected,open,encode,probe,command,runner
  # The platform calls alone that those rows make, on the same screen.
  run_bench bare
  run_bench check
  run_bench memory
  if [ "$size" = "1920x1080" ]; then
    run_bench command-profile
    run_real_recognizer rows ocr
    # With the recogniser's resident engine warm, started by each capture,
    # and none at all.
    run_real_recognizer confirm-to-text warm
    run_real_recognizer confirm-to-text cold
    run_real_recognizer confirm-to-text in-process
  fi
}

for size in $SIZES; do
  on_screen "$size" measure_size "$size"
done
if [ "$CAPTURES" -gt 0 ]; then
  echo "bench: endurance, $CAPTURES captures at 1280x800" >&2
  on_screen 1280x800 run_bench endurance "$CAPTURES"
  # Wine's own allocations (GDI bitmaps, window surfaces) come from the host
  # C library, whose dynamic mmap threshold keeps freed screen-sized buffers
  # in its heap after the first few; with a fixed threshold they go back to
  # the system at once, as they do on Windows.
  echo "bench: endurance again, host mmap threshold fixed at 1 MiB" >&2
  MALLOC_MMAP_THRESHOLD_=1048576 on_screen 1280x800 run_bench endurance "$CAPTURES"
fi

python3 "$ROOT/tools/bench/bench_table.py" "$RAW" >"$OUT/results.md"

# The recogniser's accuracy on two renderings of the corpus of screen-like
# pictures (the second one held out when the engine was tuned).
if [ "${SNAPTEXT_BENCH_ACCURACY:-1}" != 0 ]; then
  echo "bench: recogniser accuracy" >&2
  {
    echo
    echo "## recogniser accuracy"
    for variant in 0 1; do
      corpus="$OUT/ocr-corpus-$variant"
      python3 "$ROOT/tools/bench/ocr_corpus.py" --out "$corpus" --variant "$variant" >/dev/null
      echo
      echo "### corpus rendering $variant"
      echo
      python3 "$ROOT/tools/bench/ocr_accuracy.py" --corpus "$corpus" --recognizer "$BUILD/Windows.Media.Ocr.Cli.exe" \
        --wineprefix "$WINEPREFIX" --json "$OUT/ocr-accuracy-$variant.json" 2>>"$LOG"
    done
    stop_resident_engine "$BUILD"
  } >>"$OUT/results.md"
fi

# The recogniser on whole screens: the page corpus (articles in columns, a
# sidebar, forms, tables, chats, code, dark and web pages at 1280x800 to
# 3840x2160 and 100 to 200 % scaling), each page read once with --timings.
# The scorer checks itself first.
if [ "$PAGES" != 0 ]; then
  echo "bench: recogniser on whole pages" >&2
  python3 "$ROOT/tools/bench/page_accuracy.py" --self-test 2>>"$LOG" ||
    echo "bench: the page scorer failed its self-test (see $LOG)" >&2
  {
    echo
    echo "## recogniser on whole pages"
    echo
    python3 "$ROOT/tools/bench/page_corpus.py" --out "$OUT/page-corpus" >/dev/null
    python3 "$ROOT/tools/bench/page_accuracy.py" --corpus "$OUT/page-corpus" \
      --recognizer "$BUILD/Windows.Media.Ocr.Cli.exe" --wineprefix "$WINEPREFIX" --json "$OUT/page-accuracy.json" \
      --ocr-row "$RAW" "${TESSERACT[@]}" 2>>"$LOG"
    stop_resident_engine "$BUILD"
  } >>"$OUT/results.md"
fi

# The recogniser on pages drawn by real programs (tools/bench/real_corpus.py:
# headless Chromium and xterm), scored as the page corpus is; the pages are
# drawn again only when their generator or the programs drawing them change.
if [ "$REAL" != 0 ]; then
  echo "bench: recogniser on pages drawn by real programs" >&2
  {
    echo
    echo "## recogniser on pages drawn by real programs"
    echo
    if python3 "$ROOT/tools/bench/real_corpus.py" --out "$OUT/real-corpus" >>"$LOG" 2>&1; then
      python3 "$ROOT/tools/bench/page_accuracy.py" --corpus "$OUT/real-corpus" \
        --title "Recogniser on pages drawn by real programs" --cer-goal-per page \
        --recognizer "$BUILD/Windows.Media.Ocr.Cli.exe" --wineprefix "$WINEPREFIX" --json "$OUT/real-accuracy.json" \
        --ocr-row "$RAW" "${TESSERACT[@]}" 2>>"$LOG"
      stop_resident_engine "$BUILD"
    else
      echo "The pages could not be drawn (see $LOG)."
    fi
  } >>"$OUT/results.md"
fi

# The densest 4K page of both kinds of pages against a third of the program's time-out.
densest=()
for f in "$OUT/page-accuracy.json" "$OUT/real-accuracy.json"; do
  [ -f "$f" ] && densest+=("$f")
done
if [ ${#densest[@]} -gt 0 ]; then
  { echo; echo "## the densest page"; echo; python3 "$ROOT/tools/bench/page_accuracy.py" --densest "${densest[@]}"; } \
    >>"$OUT/results.md"
fi
cat "$OUT/results.md"
