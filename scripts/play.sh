#!/usr/bin/env bash
# Builds the programs and plays: the front-end in a window on the demo game folder,
# in turn with the stand-in game, as the DOS batch file ran the two programs.
#   scripts/play.sh [--cga] [front-end host options...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for arg in "$@"; do
  if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
    # The launcher runs the front-end once for its help, and the game not at all.
    echo "Usage: scripts/play.sh [--cga] [front-end host options...]"
    echo
  fi
done
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build"

launch=()
if [ "${1:-}" = "--cga" ]; then
  launch+=(--cga)
  shift
fi
for arg in "$@"; do launch+=(--frontend-arg "$arg"); done

demo="$here/demo"
mkdir -p "$demo"
if [ ! -e "$demo/param.dat" ]; then
  # A first start: the intro pictures; the mouse if there is one; music on the FM
  # synthesizer, else the General MIDI synthesizer, else the PC speaker.
  printf '\001\000\000\000\005' > "$demo/param.dat"
fi
exec "$here/build/frontend_launch" "${launch[@]}" --dir "$demo"
