#!/bin/sh
# Measures, in an independent RIPscrip terminal, where the scene's title ends for BBS names of
# 1 to 60 characters, and writes terminal_titles.txt here: one line per length, the length and
# the rightmost column that the title lights (639 when it runs off the screen). The names are
# the first N characters of the one below, written into line 4 of steady_state.rip.
#   sh terminal_titles.sh RENDER.MJS      (the terminal's renderer: node RENDER.MJS IN OUT.png)
set -eu
render=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
base="Case Test BBS of the Very Long Name Bulletin Board System and Friends"
{
  echo "# BBS name: the first N characters of \"$base\""
  echo "# N, then the rightmost column of the title (colour 14) in the terminal's picture"
  n=1
  while [ "$n" -le 60 ]; do
    name=$(printf '%s' "$base" | cut -c1-"$n")
    NAME="$name" python3 - "$here/steady_state.rip" "$scratch/t.rip" <<'PY'
import os, sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
lines[3] = b'!|@321YThe Last Ten Callers To ' + os.environ['NAME'].encode() + b'|Y00000100|c0F'
open(sys.argv[2], 'wb').write(b'\r\n'.join(lines))
PY
    node "$render" "$scratch/t.rip" "$scratch/t.png" --indices "$scratch/t.bin" --quiet >/dev/null
    right=$(python3 -c "
import sys
b = open(sys.argv[1], 'rb').read()
print(max(x for y in range(60, 100) for x in range(100, 640) if b[y * 640 + x] == 14))" "$scratch/t.bin")
    echo "$n $right"
    n=$((n + 1))
  done
} >"$here/terminal_titles.txt"
