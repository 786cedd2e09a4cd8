#!/bin/sh
# The layer check passes on this tree and fails, naming the line, on a copy of it in which a
# lower layer includes a higher one or a production source lies outside every layer.
set -eu
top=$1
sh "$top/scripts/check-layers.sh" "$top"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$top/CONTRIBUTING.md" "$top/src" "$top/tools" "$scratch/"
echo '#include "scene/rip_scene.h"' >>"$scratch/src/history/caller_record.cpp"
echo '#include "console/screen.h"' >"$scratch/src/stray.cpp"
lines=$(wc -l <"$scratch/src/history/caller_record.cpp")
status=0
out=$(sh "$top/scripts/check-layers.sh" "$scratch") || status=$?
expected="src/history/caller_record.cpp:$lines: includes scene/rip_scene.h from a layer above its own
src/stray.cpp: in no layer of CONTRIBUTING.md"
if [ "$status" != 1 ] || [ "$out" != "$expected" ]; then
  printf 'status %s, output:\n%s\nexpected status 1 and:\n%s\n' "$status" "$out" "$expected" >&2
  exit 1
fi
