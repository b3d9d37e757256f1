#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
cd "$here"  # the presets (CMakePresets.json) are found here
"$here/scripts/build.sh" "$here/build"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --preset default -j "$jobs"

# The Windows build, cross-built with mingw-w64 (its libraries built once from Debian's
# sources into a cache every checkout on the machine shares), and its tests under Wine:
# the unit tests, the headless runs, one window, and the same files as the Linux build's.
"$here/scripts/build-windows.sh"
"$here/scripts/test-windows.sh"

# The pages for web browsers, built with Debian's emscripten (their libraries built once
# from Debian's sources into the same cache), and their tests in headless Chromium: the
# same frames and sound as the native build's, a whole loop, the page's storage.
"$here/scripts/build-web.sh" --test

# The unit and end-to-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the long reliability runs, the fuzzers and the Debian package stay out of this tree).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The fuzz targets, each for a bounded time from the committed corpus (fuzz/README.md).
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
