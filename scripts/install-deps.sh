#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the programs and the tests need.
# Runs as root, or through sudo; does nothing when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libpng-dev libgtest-dev libgmock-dev
  libadplug-dev libfluidsynth-dev libasound2-dev libpulse-dev timgm6mb-soundfont
  python3 python3-mido python3-numpy python3-xlib python3-pil
  xvfb xdotool x11-xkb-utils x11-utils xfonts-base openbox ibus dbus-daemon pulseaudio pulseaudio-utils dosbox nasm
  lintian desktop-file-utils appstream
)

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/debian-packages.sh"
install_missing "${packages[@]}"
