#!/bin/sh
# Builds the program and runs it on a fresh copy of the example node directory.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target keldrix >/dev/null
node="$top/build/example-node"
rm -rf "$node"
cp -r "$top/examples/node" "$node"
cd "$node"
"$top/build/keldrix"
echo
echo "Scene written to $node/KELDRIX.RIP (open it in a RIP viewer); history in $node/Keldrix.dat"
