#!/bin/bash
# make dist: the Windows release archives, one per target. Each holds
# SnapText.exe and a README. The win64 one also carries the recogniser with
# its engine (staged by scripts/stage-ocr.sh) and the
# third-party licences; the win32 one says where to get the recogniser, which
# needs 64-bit Windows.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/build/dist"
mkdir -p "$OUT"
version="$(sed -n 's/^project(SnapText VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"

# UTF-8 with a byte-order mark and CRLF line ends, so every Notepad reads it.
as_windows_text() { printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$1"; }

for target in win32 win64; do
  build="$ROOT/build/$target"
  exe="$build/SnapText.exe"
  [ -f "$exe" ] || { echo "dist: $exe is missing; run make build" >&2; exit 1; }
  stage="$(mktemp -d)"
  mkdir -p "$stage/SnapText"
  cp "$exe" "$stage/SnapText/"
  if [ "$target" = win64 ]; then
    bash "$ROOT/scripts/stage-ocr.sh" "$build" "$stage/SnapText"
    as_windows_text "$ROOT/docs/release/THIRD-PARTY.txt" >"$stage/SnapText/THIRD-PARTY.txt"
  fi
  readme="$(mktemp)"
  sed -e "/^@RECOGNIZER@\$/{r $ROOT/docs/release/recognizer-$target.txt" -e 'd}' "$ROOT/docs/release/README.txt" >"$readme"
  as_windows_text "$readme" >"$stage/SnapText/README.txt"
  rm -f "$readme"
  zip_path="$OUT/SnapText-$version-$target.zip"
  rm -f "$zip_path"
  (cd "$stage" && zip -q -r "$zip_path" SnapText)
  rm -rf "$stage"
  echo "dist: $zip_path"
done
