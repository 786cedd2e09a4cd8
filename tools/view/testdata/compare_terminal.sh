#!/bin/sh
# Draws every scene fixture with keldrix-view and with an independent RIPscrip terminal, and
# prints how many of the 224,000 pixels differ:
#   sh compare_terminal.sh KELDRIX_VIEW_BINARY RENDER.MJS [--fonts DIR]
# RENDER.MJS draws a scene in the terminal: node RENDER.MJS IN.RIP OUT.png --compare MINE.png.
set -eu
view=$(realpath "$1")
render=$(realpath "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for scene in "$here"/*.rip "$here"/../../../tests/fixtures/scene/*.rip; do
  name=$(basename "$(dirname "$scene")")/$(basename "$scene" .rip)
  "$view" scene "$scene" -o "$scratch/mine.png" "$@" 2>/dev/null
  differ=$(node "$render" "$scene" "$scratch/terminal.png" --compare "$scratch/mine.png" --quiet |
    sed -n 's/.*: \([0-9]* of 224000 pixels differ ([0-9.]*%)\).*/\1/p')
  echo "$name: $differ"
done
