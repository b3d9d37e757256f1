#!/usr/bin/env bash
# Builds the programs and the benchmark tools in build-bench/ and prints every
# performance figure against its goal, then the micro-benchmarks: the OPL2 models, the
# rate matcher and the mixer.
#   bench/run.sh [--runs N] [--wait-s SECONDS] [--cpus LIST] [--only window|headless]
#                [--no-pulse] [--no-dosbox]
# Needs Xvfb for the window figures; PulseAudio, when installed, adds runs on a null
# sink that plays at the real rate; DOSBox and nasm, when installed, add DOSBox beside
# the idle and first-picture figures. Exit code 1 when a figure misses its goal.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
jobs=3
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target frontend_ega >/dev/null
cmake -S "$here/bench" -B "$build/bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench" -j "$jobs" >/dev/null

status=0
# The system's Python: the key latency run sends its keys through python3-xlib's XTEST.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$here/bench/measure.py" --build "$build" --probe "$build/bench/libpresent_probe.so" \
  --floor "$build/bench/key_floor" "$@" ||
  status=$?
echo
# The sound's way to a PulseAudio null sink against the capture: pitch, start, gaps.
"$python" "$here/bench/audio_path.py" --build "$build" || status=$?
echo
"$build/bench/opl_cores" --benchmark_min_time=0.5 --benchmark_counters_tabular=true
# The rate matcher's resampling of one look's frames.
"$build/bench/rate_matcher" --benchmark_min_time=0.5
# The mixer's clip of one look's frames to 16 bits.
"$build/bench/mixer_pull" --benchmark_min_time=0.5
exit "$status"
