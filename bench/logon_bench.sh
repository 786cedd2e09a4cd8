#!/bin/sh
# The cost of keldrix-logon: builds the release programs, then measures, side by side with
# hyperfine, a run through the companion (lock, copy of an LF-only 52-line drop file, the run's
# steps in its own process, removal of the copy, the log line appended to a file) against
# keldrix run directly in a directory that already holds Door.Sys, both in a steady state of
# ten records. Prints the mean times and their ratio; the target is a ratio of at most 1.15. A
# benchmark, not a test: it always exits 0 once it has measured.
#   BENCH_RUNS=n   runs of each command (default 300)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/common.sh"

build_release keldrix keldrix-logon
keldrix="$build/keldrix"
logon="$build/tools/logon/keldrix-logon"

cases="$build/logon-cases"
rm -rf "$cases"
mkdir -p "$cases/node" "$cases/direct" "$cases/shared"
drop '\n' >"$cases/node/DOOR.SYS"
for dir in direct shared; do
  printf 'My BBS\r\nscene.rip\r\n999\r\n' >"$cases/$dir/KELDRIX.CFG"
  ten_records >"$cases/$dir/Keldrix.dat"
done
drop '\r\n' >"$cases/direct/Door.Sys"

# measure NAME COMMAND_A COMMAND_B: the mean milliseconds of each and A / B.
measure() {
  name=$1
  shift
  set -- $(means "$cases/direct" "$runs" 20 "$@")
  awk -v c="$name" -v a="$1" -v b="$2" \
    'BEGIN {printf "%-24s %12.3f %12.3f %7.2f\n", c, a * 1000, b * 1000, a / b}'
}

printf '%-24s %12s %12s %7s\n' case "companion ms" "keldrix ms" ratio
measure "copy, run, remove" \
  "$logon -l $cases/keldrix.log $cases/node/DOOR.SYS $cases/shared" "$keldrix"
measure "the same with -u -t" \
  "$logon -u -t -l $cases/keldrix.log $cases/node/DOOR.SYS $cases/shared" "$keldrix"
echo "target: ratio <= 1.15"
