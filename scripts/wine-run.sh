#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, as the tests do: a Wine prefix of our
# own (FRONTEND_WINEPREFIX, default build-windows/wine), made on first use; no Wine
# debugging notes; SDL's dummy audio driver (Wine's own sound would need a sound server).
#   scripts/wine-run.sh PROGRAM.exe [ARG]...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${FRONTEND_WINEPREFIX:-$here/build-windows/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winealsa.drv,winepulse.drv=}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One start at a time makes the prefix; the others wait for it.
  exec 9> "$WINEPREFIX.lock"
  flock 9
  [ -e "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  flock -u 9
fi
exec wine "$@"
