#!/usr/bin/env bash
# Runs the tests of the Windows build (scripts/build-windows.sh) under Wine: the unit
# tests, the headless whole-program runs, one window run under Xvfb, and the comparison
# of the same scripts' files with the Linux build's (built in build/ when it is not there).
# A fresh Wine prefix of its own each time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${FRONTEND_JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ -x "$here/build/frontend_ega" ] || "$here/scripts/build.sh" "$here/build"
export FRONTEND_WINEPREFIX="$here/build-windows/wine-test"
rm -rf "$FRONTEND_WINEPREFIX"
# A test whose Wine start fails (it ends at once with no output, as happens now and then
# on a loaded machine) gets a second try; a test that fails in its own right fails twice.
ctest --test-dir "$here/build-windows/build" --output-on-failure -j "$jobs" --repeat until-pass:2
