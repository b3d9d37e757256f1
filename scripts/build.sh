#!/usr/bin/env bash
# Builds both programs (and the tests) in build/, or in the folder given as $1.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRONTEND_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
