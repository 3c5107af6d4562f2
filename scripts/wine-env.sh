# Sourced by the scripts that start Windows programs under Wine (and called
# by the UI-test harness and the benchmark's scorers through bash): the one
# place that knows the project's Wine prefix and its settings.
# One private prefix for the project, made once and reused: the first
# wineboot on a fresh machine takes a while, later starts are quick.
SNAPTEXT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${SNAPTEXT_WINEPREFIX:-$SNAPTEXT_ROOT/build/wine}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko install prompts: nothing here uses .NET or HTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Chinese captions in the default GUI font: link the CJK font that make
# setup installs behind the fonts Wine uses for dialogs. The stock GUI font
# resolves to Tahoma, so Tahoma's link is the one that counts.
# Wine: the first process started under a new ANSI code page (another LANG)
# rewrites the links of Tahoma and a few other fonts with its own defaults,
# which name fonts this prefix does not have; so the links are imported again
# under the LANG a program is about to run with (snaptext_font_links; the
# UI-test harness does it before any Wine process it starts under another
# LANG than the last one's, probes included). The file is in the format of
# regedit 5, whose hex(7) data is UTF-16.
snaptext_font_reg() {
  local reg="$WINEPREFIX/snaptext-fonts.reg"
  local link
  link="$(printf '%s' "wqy-microhei.ttc,WenQuanYi Micro Hei" | iconv -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//;s/,$//'),00,00,00,00"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for f in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI" "MS Sans Serif"; do
      printf '"%s"=hex(7):%s\r\n' "$f" "$link"
    done
  } | iconv -f UTF-8 -t UTF-16 > "$reg"
  echo "$reg"
}

# Imports the font links under the current LANG (see above).
snaptext_font_links() {
  local reg="$WINEPREFIX/snaptext-fonts.reg"
  [ -f "$reg" ] || snaptext_font_reg >/dev/null
  wine regedit "$reg" </dev/null >/dev/null 2>&1 || true
}

# Wine: with no window manager under Xvfb, hiding a managed window waits two
# seconds for a manager that never answers. A prefix whose windows are
# unmanaged (the benchmark's) treats them as they effectively are here.
snaptext_unmanaged_windows() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
}

# The process ids of the recogniser's resident engines running in this
# prefix (Windows.Media.Ocr.Cli.exe --engine), one per line.
snaptext_resident_engines() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q 'Windows.Media.Ocr.Cli.exe --engine' || continue
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "$pid"
  done
}

# Ends every Wine process of the prefix (programs, the recogniser, the
# wineserver itself) and waits until they are gone.
snaptext_end_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

snaptext_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/.snaptext-ready" ]; then
    mkdir -p "$WINEPREFIX"
    echo "wine: initialising prefix $WINEPREFIX (once)" >&2
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    snaptext_font_reg >/dev/null
    snaptext_font_links
    wineserver -w
    touch "$WINEPREFIX/.snaptext-ready"
  fi
  # Prefixes made before the links were written in UTF-16 get them now.
  if [ ! -f "$WINEPREFIX/.snaptext-fonts-2" ]; then
    snaptext_font_reg >/dev/null
    touch "$WINEPREFIX/.snaptext-fonts-2"
  fi
}
