#!/bin/bash
# The one place that stages the recogniser beside an executable: the files
# the build lists in BUILD/ocr-files.txt (Windows.Media.Ocr.Cli.exe first,
# then its engine) copied from BUILD into DEST. run, bench, dist and the UI
# tests all stage it through here.
#   stage-ocr.sh BUILD DEST    copy them; a missing file stops it, named
#   stage-ocr.sh --list BUILD  print their names, one per line
set -euo pipefail
usage="usage: stage-ocr.sh BUILD DEST | stage-ocr.sh --list BUILD"
list_only=false
if [ "${1:-}" = --list ]; then
  list_only=true
  shift
fi
build="${1:?$usage}"
list="$build/ocr-files.txt"
[ -f "$list" ] || { echo "stage-ocr: $list is missing; run make build" >&2; exit 1; }
files=()
while read -r name; do
  [ -n "$name" ] || continue
  if $list_only; then
    echo "$name"
    continue
  fi
  [ -f "$build/$name" ] || { echo "stage-ocr: $build/$name is missing; run make build" >&2; exit 1; }
  files+=("$build/$name")
done <"$list"
$list_only && exit 0
dest="${2:?$usage}"
mkdir -p "$dest"
# New files, not the old ones written over. A resident engine of the old
# files runs from copies of its own and holds none of these: it sees that
# they changed, and ends by itself.
for file in "${files[@]}"; do
  rm -f "$dest/$(basename "$file")"
done
cp "${files[@]}" "$dest/"
