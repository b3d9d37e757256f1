#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the programs and the tests need.
# Runs as root, or through sudo; does nothing when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libpng-dev libgtest-dev libgmock-dev
  libadplug-dev libfluidsynth-dev libasound2-dev libpulse-dev timgm6mb-soundfont
  python3 python3-mido python3-numpy python3-xlib python3-pil
  xvfb xdotool x11-xkb-utils xfonts-base pulseaudio pulseaudio-utils dosbox nasm
  lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
