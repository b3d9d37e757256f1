#!/bin/sh
# run_fuzz.sh TARGET CORPUS SECONDS [libFuzzer options]
# Fuzzes for SECONDS from the committed CORPUS. New inputs and finds go to a temporary
# folder, never into the corpus; the folder is kept (and named) only when there is a find.
set -eu
target=$1
corpus=$2
seconds=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/frontend-fuzz.XXXXXX")
status=0
"$target" "$work" "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz find kept in $work:"
  ls "$work" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || true
  echo "reproduce with: $target <file>"
else
  rm -rf "$work"
fi
exit "$status"
