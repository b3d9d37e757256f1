#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs"

# The unit and end-to-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer
# (the long reliability runs, the fuzzers and the Debian package stay out of this tree).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake -S "$here" -B "$here/build-asan" -DFRONTEND_SANITIZE=ON
cmake --build "$here/build-asan" -j "$jobs"
ctest --test-dir "$here/build-asan" --output-on-failure -j "$jobs" -LE 'reliability|fuzz|package'

# The fuzz targets, each for a bounded time from the committed corpus (fuzz/README.md).
cmake -S "$here" -B "$here/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DFRONTEND_SANITIZE=ON -DFRONTEND_FUZZ=ON
cmake --build "$here/build-fuzz" -j "$jobs" --target fuzz_files_screens fuzz_song fuzz_bank fuzz_script
ctest --test-dir "$here/build-fuzz" --output-on-failure -j "$jobs" -L fuzz
