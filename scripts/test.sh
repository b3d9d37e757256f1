#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"
jobs="$(nproc 2>/dev/null || echo 2)"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs"
