#!/bin/sh
# Builds the libFuzzer targets with clang++ (in build-fuzz) and runs each one on its corpus for
# a bounded time, all at once; fails when any target finds a crash, a sanitizer report or a
# broken property. The first corpus directory, build-fuzz/corpus, is the one libFuzzer writes
# new inputs to; fuzz/corpus and the scene fixtures are only read. Findings go to
# build-fuzz/findings.
#   FUZZ_SECONDS=n   seconds for each target (default 12)
#   FUZZ_JOBS=n      processes for each target (default 1)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
seconds=${FUZZ_SECONDS:-12}
jobs=${FUZZ_JOBS:-1}
targets="line_reader drop_file config_file scene whole_run"

sh "$top/scripts/ensure-packages.sh" --stage fuzz

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKELDRIX_TESTS=OFF -DKELDRIX_FUZZ=ON >/dev/null
# keldrix-view's targets are there when its libraries are (scripts/view-deps.sh).
if ninja -C "$build" -t targets all | grep -q '^fuzz_view_scene:'; then
  targets="$targets view_scene view_history"
fi
set --
for target in $targets; do set -- "$@" "fuzz_$target"; done
cmake --build "$build" --target "$@"

mkdir -p "$build/findings" "$build/logs"
pids=""
for target in $targets; do
  mkdir -p "$build/corpus/$target" "$build/logs/$target"
  set -- -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/findings/$target-"
  # With several jobs, libFuzzer writes each job's log as fuzz-N.log in the current directory.
  [ "$jobs" -gt 1 ] && set -- "$@" -jobs="$jobs" -workers="$jobs"
  # The corpus directories: the first is written, the rest only read. Inputs kept elsewhere in
  # the tree are read too (as by the replay tests, fuzz/CMakeLists.txt): the hand-written
  # scenes are lines for the line reader.
  set -- "$@" "$build/corpus/$target" "$top/fuzz/corpus/$target"
  if [ "$target" = line_reader ]; then set -- "$@" "$top/tests/fixtures/scene"; fi
  (cd "$build/logs/$target" && exec "$build/fuzz/fuzz_$target" "$@") \
    >"$build/logs/$target.log" 2>&1 &
  pids="$pids $!:$target"
done
failed=0
total=0
for entry in $pids; do
  pid=${entry%%:*}
  target=${entry#*:}
  if wait "$pid"; then status=ok; else status=FAILED; failed=1; fi
  if [ "$jobs" -gt 1 ]; then cat "$build/logs/$target"/fuzz-*.log >>"$build/logs/$target.log"; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" |
    awk '{s += $1} END {print s + 0}')
  total=$((total + runs))
  echo "fuzz $target: $status, $runs runs"
  if [ "$status" = FAILED ]; then tail -40 "$build/logs/$target.log"; fi
done
echo "fuzz: $total runs over all targets"
exit $failed
