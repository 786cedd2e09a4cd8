#!/bin/sh
# Draws every scene fixture with keldrix-view and counts the pixels, of 224,000, in which its
# picture differs from two independent RIPscrip terminals' pictures of the same scene (the
# folder shared/terminal-renders beside the source tree, or the folder given):
#   sh compare_terminal.sh BUILD_DIR [RENDERS_DIR] [--fonts DIR]
# BUILD_DIR is a build of keldrix and keldrix-view (with its tools/view/compare_pictures); the
# example scene is the one keldrix writes in a copy of examples/node. Prints a Markdown table,
# then a second one for the scenes of a live board beside what its caller saw (live-*.rip,
# against the caller's SyncTERM screen above the terminal's status line: rows 0 to 335).
set -eu
build=$(realpath "$1")
shift
keldrix=$build/keldrix
view=$build/tools/view/keldrix-view
compare=$build/tools/view/compare_pictures
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
renders=$top/../shared/terminal-renders
if [ $# -gt 0 ] && [ "$1" != "--fonts" ]; then
  renders=$1
  shift
fi
[ -d "$renders" ] || { echo "compare_terminal.sh: no folder $renders" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# count PICTURE [--rows N]: "N (P%)" of the previewer's picture against PICTURE.
count() {
  "$compare" "$scratch/mine.png" "$@" | sed 's/^\([0-9]*\) of [0-9]* pixels differ \(.*\)$/\1 \2/'
}

echo "| scene | keldrix-view vs RIPtermJS | keldrix-view vs SyncTERM |"
echo "|---|---|---|"
example=$scratch/example
cp -r "$top/examples/node" "$example"
(cd "$example" && "$keldrix" </dev/null >/dev/null 2>&1) || true
for scene in "$example/KELDRIX.RIP" "$here"/*.rip "$top"/tests/fixtures/scene/*.rip; do
  case $scene in
    "$example"/*) name=example ;;
    "$here"/*) name=$(basename "$scene" .rip) ;;
    *) name=fx_$(basename "$scene" .rip) ;;
  esac
  [ -f "$scene" ] && [ -f "$renders/$name.riptermjs.png" ] || continue
  "$view" scene "$scene" -o "$scratch/mine.png" "$@" 2>/dev/null
  echo "| $name | $(count "$renders/$name.riptermjs.png") | $(count "$renders/$name.syncterm.png") |"
done

echo
echo "| live board's scene | keldrix-view vs the caller's screen (SyncTERM), above its status line |"
echo "|---|---|"
for scene in "$renders"/live-*.rip; do
  name=$(basename "$scene" .rip)
  [ -f "$renders/$name.syncterm.png" ] || continue
  "$view" scene "$scene" -o "$scratch/mine.png" "$@" 2>/dev/null
  echo "| $name | $(count "$renders/$name.syncterm.png" --rows 336) |"
done
