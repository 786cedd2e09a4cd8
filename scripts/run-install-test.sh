#!/bin/sh
# Runs the install commands of the README, as they stand, in a fresh copy of the source tree,
# once with g++ and once with clang++ (CXX), installing under a scratch DESTDIR instead of the
# machine's own /usr/local. Then checks that exactly the files of the README's table of
# installed files are there, and that the installed programs work: keldrix on a copy of the
# example node directory, and keldrix-logon.
#   sh scripts/run-install-test.sh [COMPILER...]     (default: g++ clang++)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/ensure-packages.sh" --stage matrix

scratch=$(mktemp -d "${TMPDIR:-/tmp}/keldrix-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
readme=$top/README.md

# The indented command lines of the section "## Installing", up to the first blank line after.
commands=$(awk '/^## Installing/ {on = 1; next} on && /^## / {exit}
  on && /^    / {print substr($0, 5); seen = 1; next} on && seen && /^$/ {exit}' "$readme")
prefix=$(printf '%s\n' "$commands" | sed -n 's/.*-DCMAKE_INSTALL_PREFIX=\([^ ]*\).*/\1/p')
[ -n "$commands" ] && [ -n "$prefix" ] || { echo "no install commands in README.md" >&2; exit 1; }

# The files of the table that follows them: each cell `a/b/c`, `d` names a/b/c and a/b/d.
awk '/^## Installing/ {on = 1; next} on && /^## / {exit}
  on && /^\| `/ {
    split($0, cells, "|"); cell = cells[2]; dir = ""
    while (match(cell, /`[^`]*`/)) {
      name = substr(cell, RSTART + 1, RLENGTH - 2); cell = substr(cell, RSTART + RLENGTH)
      if (index(name, "/") > 0) { dir = name; sub(/[^\/]*$/, "", dir); print name }
      else print dir name
    }
  }' "$readme" | sort >"$scratch/promised"
[ -s "$scratch/promised" ] || { echo "no table of installed files in README.md" >&2; exit 1; }

[ "$#" -gt 0 ] || set -- g++ clang++
for compiler in "$@"; do
  echo "== the README's install commands with $compiler"
  source=$scratch/$compiler/source
  root=$scratch/$compiler/root
  mkdir -p "$source" "$root"
  # The files of the source tree alone, as a checkout or a source archive holds them: no build
  # tree of this one comes along.
  sh "$top/scripts/source-files.sh" | (cd "$top" && tar cf - --verbatim-files-from -T -) |
    tar xf - -C "$source"
  printf '%s\n' "$commands" >"$scratch/$compiler/commands"
  (cd "$source" && CXX=$compiler DESTDIR=$root sh -e "$scratch/$compiler/commands") \
    >"$scratch/$compiler/log" 2>&1 || { tail -40 "$scratch/$compiler/log"; exit 1; }
  installed=$root$prefix
  (cd "$installed" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$scratch/got"
  if ! diff -u "$scratch/promised" "$scratch/got"; then
    echo "the installed files differ from README.md's table (- promised, + installed)" >&2
    exit 1
  fi
  node=$scratch/$compiler/node
  cp -r "$top/examples/node" "$node"
  out=$(cd "$node" && "$installed/bin/keldrix" </dev/null)
  [ -z "$out" ] && [ -s "$node/KELDRIX.RIP" ] && [ "$(wc -c <"$node/Keldrix.dat")" -eq 460 ] ||
    { echo "the installed keldrix did not record the example caller: $out" >&2; exit 1; }
  shared=$scratch/$compiler/shared
  mkdir "$shared"
  cp "$top/examples/node/KELDRIX.CFG" "$shared/"
  log=$("$installed/bin/keldrix-logon" "$top/examples/node/DOOR.SYS" "$shared" \
    2>&1 </dev/null) || { echo "keldrix-logon failed: $log" >&2; exit 1; }
  case $log in
    *": recorded") ;;
    *) echo "the installed keldrix-logon did not record the caller: $log" >&2; exit 1 ;;
  esac
  echo "installed $(wc -l <"$scratch/got") files; keldrix and keldrix-logon work"
done
