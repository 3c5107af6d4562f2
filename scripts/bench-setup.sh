#!/bin/bash
# Installs what make bench needs beyond scripts/setup.sh: the programs that
# draw the real-program page corpus (a browser, a terminal and their fonts)
# and the reference recogniser scored beside ours. Idempotent like setup.sh;
# make test does not need any of it.
set -euo pipefail

PACKAGES=(
  chromium xterm
  fonts-liberation fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "bench-setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another install on the machine holds dpkg's lock for a while: wait for it.
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
