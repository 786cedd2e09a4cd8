#!/bin/sh
# The cost of a run: builds the release program and the baseline (bench/baseline.c, the same
# file work and nothing else), then measures both side by side with hyperfine and
# /usr/bin/time -v, in a steady-state directory and with very long inputs. Prints the mean
# times, the ratio to the baseline and the peak memory of each. A benchmark, not a test: it
# always exits 0 once it has measured.
#   BENCH_RUNS=n   runs of each command in the steady state (default 300)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/common.sh"

build_release keldrix
cc -O2 -o "$build/baseline" "$top/bench/baseline.c"
program="$build/keldrix"
baseline="$build/baseline"

# The directories: a steady state of ten records, and one very long input in each other.
cases="$build/cases"
rm -rf "$cases"
mkdir -p "$cases"
crlf() { printf '%s\r\n' "$@"; }
long="$build/long-line"
head -c 100000000 /dev/zero | tr '\0' 'B' >"$long"
lay() {  # directory, then the configuration file's bytes on standard input
  mkdir -p "$cases/$1"
  cat >"$cases/$1/KELDRIX.CFG"
  drop '\r\n' "${2:-}" >"$cases/$1/Door.Sys"
  ten_records >"$cases/$1/Keldrix.dat"
}
crlf "My BBS" "scene.rip" 999 | lay steady
{ cat "$long"; printf '\r\n'; crlf "scene.rip" 999; } | lay bbs-name-100MB
crlf "My BBS" "scene.rip" 999 | lay dropped-line-100MB "$long"
{ crlf "My BBS" "scene.rip"; seq -f 'L%07g' 1 1000000 | sed 's/$/\r/'; } | lay skip-list-1M
{ crlf "My BBS" "scene.rip"; cat "$long"; printf '\r\n'; } | lay skip-entry-100MB

# Peak resident memory of `command` in `dir`, in KiB.
peak() {
  (cd "$1" && /usr/bin/time -v "$2" 2>&1 >/dev/null </dev/null) |
    sed -n 's/.*Maximum resident set size (kbytes): *//p'
}

printf '%-20s %12s %12s %7s %12s %12s\n' case "keldrix ms" "baseline ms" ratio \
  "keldrix KiB" "baseline KiB"
for name in steady bbs-name-100MB dropped-line-100MB skip-list-1M skip-entry-100MB; do
  n=$runs
  [ "$name" = steady ] || n=5
  set -- $(means "$cases/$name" "$n" 3 "$program" "$baseline")
  t_program=$1
  t_baseline=$2
  m_program=$(peak "$cases/$name" "$program")
  m_baseline=$(peak "$cases/$name" "$baseline")
  awk -v c="$name" -v a="$t_program" -v b="$t_baseline" -v ma="$m_program" -v mb="$m_baseline" \
    'BEGIN {printf "%-20s %12.3f %12.3f %7.2f %12d %12d\n", c, a * 1000, b * 1000, a / b, ma, mb}'
done
# What starting a process costs, with and without the C++ runtime library: most of the gap
# between the program and the baseline in the steady state when the program links it
# dynamically.
printf 'int main(void) { return 0; }\n' >"$build/empty.c"
cc -O2 -o "$build/empty-c" "$build/empty.c"
c++ -O2 -x c++ -o "$build/empty-c++" "$build/empty.c" -Wl,--no-as-needed -lstdc++
set -- $(means "$cases/steady" "$runs" 3 "$build/empty-c" "$build/empty-c++")
t_c=$1
t_cxx=$2
awk -v a="$t_c" -v b="$t_cxx" 'BEGIN {printf "%-20s %12.3f %12.3f   (empty program: C, C with libstdc++)\n", "startup", a * 1000, b * 1000}'
if ldd "$program" 2>/dev/null | grep -q 'libstdc++'; then
  echo "note: $program loads libstdc++ dynamically"
fi
echo "targets: steady ratio <= 1.30; peak < 4096 KiB where the BBS name is short;" \
  "bbs-name-100MB under 1000 ms"
