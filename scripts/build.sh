#!/usr/bin/env bash
# Builds both programs (and the tests) in build/ (the default preset), or in the folder
# given as $1.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
(cd "$here" && cmake --preset default -B "$build" >/dev/null)
cmake --build "$build" -j "$jobs"
