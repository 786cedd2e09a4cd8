# Sourced by the benchmarks after they set top (the source tree): the release build in
# build-bench, the runs of each command (BENCH_RUNS, default 300), and the directories and
# measurements they share. The runs must not paint on the terminal of whoever starts the
# benchmark, so the benchmark starts again detached from it.
build="$top/build-bench"
runs=${BENCH_RUNS:-300}

if [ -z "${KELDRIX_BENCH_DETACHED:-}" ] && command -v setsid >/dev/null 2>&1; then
  KELDRIX_BENCH_DETACHED=1 exec setsid -w sh "$0" "$@" </dev/null
fi

sh "$top/scripts/ensure-packages.sh" --stage bench

# build_release TARGET...: builds the targets in the release configuration.
build_release() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELDRIX_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

# drop END [LINE3]: the 52 lines of a drop file, each ended by END (a printf format: \n or
# \r\n), with the speed, name, location and level on lines 2, 10, 11 and 15 and, when the
# file LINE3 is given, its bytes on line 3.
drop() {
  i=1
  while [ $i -le 52 ]; do
    case $i in
      2) printf "2400$1" ;;
      3) if [ -n "${2:-}" ]; then cat "$2"; printf "$1"; else printf "line 3$1"; fi ;;
      10) printf "Ann Caller$1" ;; 11) printf "Springfield$1" ;; 15) printf "10$1" ;;
      *) printf "line %d$1" $i ;;
    esac
    i=$((i + 1))
  done
}

# The history of the steady state: ten records.
ten_records() {
  k=1
  while [ $k -le 10 ]; do
    printf '%-20s%-20s%-6s' "Caller $k" "Town $k" $((1200 * k))
    k=$((k + 1))
  done
}

# means DIR N WARMUP COMMAND...: the mean seconds of each command, run N times in DIR side by
# side in one hyperfine run after WARMUP runs, on one line.
means() {
  dir=$1
  n=$2
  warmup=$3
  shift 3
  (cd "$dir" && hyperfine -N --style none --warmup "$warmup" --runs "$n" \
    --export-csv "$build/run.csv" "$@" >/dev/null 2>&1)
  awk -F, 'NR > 1 {printf "%s ", $2} END {print ""}' "$build/run.csv"
}
