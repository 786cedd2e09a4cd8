#!/bin/sh
# Fails when a production source includes a header of a layer above its own. The layers and
# their order are the rows of the table under "## The layers" in CONTRIBUTING.md, bottom row
# first; directories named in one row form one layer. A quoted include without a directory
# is one of the source's own directory. Tests and test support are not checked.
#
#   sh scripts/check-layers.sh [TOP]    (TOP: the tree to check, by default this checkout)
set -eu
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
[ -f CONTRIBUTING.md ] || { echo "check-layers: no CONTRIBUTING.md in $top" >&2; exit 2; }
sources=$(find src tools -type f \( -name '*.cpp' -o -name '*.h' \) \
  ! -name '*_test.cpp' ! -name '*test_util*' ! -path '*/testing/*' | LC_ALL=C sort)
# shellcheck disable=SC2086  # the list is file names without blanks
awk '
  FNR == 1 { file++ }
  file == 1 {
    if ($0 ~ /^## The layers/) { in_table = 1; next }
    if (in_table && $0 ~ /^## /) in_table = 0
    if (!in_table || $0 !~ /^\|/) next
    split($0, cell, "|")
    rest = cell[3]; found = 0
    while (match(rest, /`(src|tools)\/[^`]*`/)) {
      dir = substr(rest, RSTART + 1, RLENGTH - 2)
      if (!found) { layers++; found = 1 }
      layer_of[dir] = layers; name_of[layers] = cell[2]
      rest = substr(rest, RSTART + RLENGTH)
    }
    next
  }
  FNR == 1 {
    own_dir = ""; own = 0
    for (d in layer_of)
      if (index(FILENAME, d) == 1 && length(d) > length(own_dir)) { own_dir = d; own = layer_of[d] }
    if (!own) { print FILENAME ": in no layer of CONTRIBUTING.md"; bad++; nextfile }
  }
  /^#include "/ {
    header = $0; sub(/^#include "/, "", header); sub(/".*/, "", header)
    if (header !~ /\//) next
    top_dir = header; sub(/\/.*/, "", top_dir)
    target = 0
    if (("src/" top_dir "/") in layer_of) target = layer_of["src/" top_dir "/"]
    if (!target) { print FILENAME ":" FNR ": includes " header ", which is in no layer"; bad++; next }
    if (target > own) {
      print FILENAME ":" FNR ": includes " header " from a layer above its own"; bad++
    }
  }
  END { if (layers == 0) { print "check-layers: no layer table in CONTRIBUTING.md"; exit 2 }
        exit bad ? 1 : 0 }
' CONTRIBUTING.md $sources
