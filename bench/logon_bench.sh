#!/bin/sh
# The cost of keldrix-logon: builds the release programs, then measures, side by side with
# hyperfine, a run through the companion (lock, copy of an LF-only 52-line drop file, keldrix,
# removal of the copy) against keldrix run directly in a directory that already holds Door.Sys,
# both in a steady state of ten records. Prints the mean times and their ratio; the target is a
# ratio of at most 1.5. A benchmark, not a test: it always exits 0 once it has measured.
#   BENCH_RUNS=n   runs of each command (default 300)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
runs=${BENCH_RUNS:-300}

# The runs must not paint on the terminal of whoever starts the benchmark.
if [ -z "${KELDRIX_BENCH_DETACHED:-}" ] && command -v setsid >/dev/null 2>&1; then
  KELDRIX_BENCH_DETACHED=1 exec setsid -w sh "$0" "$@" </dev/null
fi

sh "$top/scripts/ensure-packages.sh" --stage bench

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELDRIX_TESTS=OFF >/dev/null
cmake --build "$build" --target keldrix keldrix-logon >/dev/null
keldrix="$build/keldrix"
logon="$build/tools/logon/keldrix-logon"

cases="$build/logon-cases"
rm -rf "$cases"
mkdir -p "$cases/node" "$cases/direct" "$cases/shared"
drop() {  # the 52 lines of a drop file, each ended by $1 (a printf format: \n or \r\n)
  i=1
  while [ $i -le 52 ]; do
    case $i in
      2) printf "2400$1" ;; 10) printf "Ann Caller$1" ;;
      11) printf "Springfield$1" ;; 15) printf "10$1" ;;
      *) printf "line %d$1" $i ;;
    esac
    i=$((i + 1))
  done
}
drop '\n' >"$cases/node/DOOR.SYS"
for dir in direct shared; do
  printf 'My BBS\r\nscene.rip\r\n999\r\n' >"$cases/$dir/KELDRIX.CFG"
  k=1
  while [ $k -le 10 ]; do
    printf '%-20s%-20s%-6s' "Caller $k" "Town $k" $((1200 * k))
    k=$((k + 1))
  done >"$cases/$dir/Keldrix.dat"
done
drop '\r\n' >"$cases/direct/Door.Sys"

# measure NAME COMMAND_A COMMAND_B: the mean milliseconds of each and A / B.
measure() {
  name=$1
  shift
  (cd "$cases/direct" && hyperfine -N --style none --warmup 20 --runs "$runs" \
    --export-csv "$build/logon-run.csv" "$@" >/dev/null 2>&1)
  awk -F, -v c="$name" 'NR == 2 {a = $2} NR == 3 {b = $2}
    END {printf "%-24s %12.3f %12.3f %7.2f\n", c, a * 1000, b * 1000, a / b}' \
    "$build/logon-run.csv"
}

printf '%-24s %12s %12s %7s\n' case "companion ms" "keldrix ms" ratio
measure "copy, run, remove" \
  "$logon -p $keldrix $cases/node/DOOR.SYS $cases/shared" "$keldrix"
measure "the same with -u -t" \
  "$logon -u -t -p $keldrix $cases/node/DOOR.SYS $cases/shared" "$keldrix"
echo "target: ratio <= 1.5"
