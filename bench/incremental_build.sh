#!/usr/bin/env bash
# What touching one header costs a built tree: for each header, touches it, rebuilds
# (make, -j JOBS) and counts the objects compiled and the steps run; RUNS times each,
# printing the median seconds with min and max. The tree must be built before.
#   bench/incremental_build.sh BUILD_DIR [RUNS] [JOBS] [HEADER...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"; shift
runs="${1:-3}"; shift || true
jobs="${1:-3}"; shift || true
headers=("$@")
if [ ${#headers[@]} -eq 0 ]; then
  # The concrete machine, the program's face and the headers beside it, then three devices.
  headers=(machine/Machine.h machine/Pc.h machine/DosServices.h machine/MouseServices.h
           machine/BiosData.h machine/HostLink.h machine/audio/Opl2.h machine/Dos.h machine/Pit.h)
fi
cmake --build "$build" -j "$jobs" >/dev/null
# The objects a clean build compiles (make's dry run of every rule), not the files left
# in the folder (a stale object, a tree built inside it).
objects="$(cmake --build "$build" -- -n -B 2>/dev/null | grep -cE ' -o [^ ]+\.o( |$)' || true)"
echo "tree: $objects objects"
for header in "${headers[@]}"; do
  times=()
  for ((i = 0; i < runs; i++)); do
    touch "$here/$header"
    start="$(date +%s.%N)"
    log="$(cmake --build "$build" -j "$jobs" 2>&1)"
    end="$(date +%s.%N)"
    times+=("$(echo "$end - $start" | bc)")
    compiled="$(grep -c 'Building CXX object' <<<"$log" || true)"
    steps="$(grep -cE 'Building CXX object|Linking CXX' <<<"$log" || true)"
  done
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  median="${sorted[$((runs / 2))]}"
  printf '%-28s %3d objects compiled, %3d steps; %6.1f s median (min %.1f, max %.1f) of %d\n' \
    "$header" "$compiled" "$steps" "$median" "${sorted[0]}" "${sorted[$((runs - 1))]}" "$runs"
done
