#!/bin/sh
# Builds and runs every test, stage by stage, and ends with a summary: each stage run and its
# time, every test that a ctest run skipped and why, the packages the run installed and the
# build trees it left in the source tree.
#   sh scripts/run-tests.sh           every stage: what CI runs (.ci/run)
#   sh scripts/run-tests.sh --quick   the plain build and its tests but the slow ones
#                                     (ctest -LE slow), with the packages of the stage "build"
#                                     of scripts/packages.list alone
# The stages, in order: the format check; the unit and end-to-end tests, plainly and under
# AddressSanitizer and UBSan; the Windows build under wine; the ARM builds under qemu-user; every
# build type with both compilers; the README's install commands; the fuzz targets; every
# package of every architecture. The first stage that fails ends the run, and the summary names
# it. How each stage runs alone, and what the whole command costs: docs/testing.md.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
quick=""
case "$#:${1:-}" in
  0:) ;;
  1:--quick) quick=1 ;;
  *)
    echo "usage: sh scripts/run-tests.sh [--quick]" >&2
    exit 2
    ;;
esac
jobs=$(nproc)

if [ -n "$quick" ]; then
  echo "run-tests --quick: the plain build and its tests but those labelled slow."
else
  echo "run-tests: every stage, every test. As root it installs the packages of every stage of"
  echo "scripts/packages.list that are missing (on a fresh Debian 12 some 590 of them, 4 GB under"
  echo "/usr, and dpkg's i386 architecture for the 32-bit Windows zip), and it leaves its build"
  echo "trees in build*/ and out/ here (1.6 GB; rm -rf build* out removes them)."
  echo "sh scripts/run-tests.sh --quick runs the plain build's fast tests alone."
fi

# What the summary reads: a line a stage (name, seconds, how it ended), a line a ctest run (its
# name and its JUnit file), and the packages and architectures before the run.
notes=$(mktemp -d "${TMPDIR:-/tmp}/keldrix-run-tests-XXXXXX")
current=""
started=0
packages_before=""
architectures_before=""
if command -v dpkg-query >/dev/null 2>&1; then
  packages_before=$(dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii' || true)
  architectures_before=$(dpkg --print-foreign-architectures | tr '\n' ' ')
fi

# duration SECONDS: "4 min 05 s", or "12 s".
duration() {
  if [ "$1" -ge 60 ]; then
    printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
  else
    printf '%d s' "$1"
  fi
}

# The skipped tests of the JUnit files named on standard input ("NAME<TAB>FILE" lines), one
# "  NAME: TEST: REASON" line each, and then one line "PASSED FAILED SKIPPED" of counts. The
# reason is what GoogleTest printed after "Skipped" (GTEST_SKIP's message).
skipped_tests() {
  while IFS="$(printf '\t')" read -r name file; do
    [ -f "$file" ] || continue
    awk -v run="$name" '
      function attr(line, key,   rest) {
        if (!match(line, " " key "=\"[^\"]*\"")) return ""
        rest = substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
        return unescape(rest)
      }
      function unescape(text) {
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
        gsub(/&apos;/, "'\''", text); gsub(/&amp;/, "\\&", text)
        return text
      }
      /<testcase / { test = attr($0, "name"); status = attr($0, "status"); message = ""
                     reason = ""; in_out = 0; in_skip = 0; next }
      /<skipped / { message = attr($0, "message") }
      /<system-out>/ { in_out = 1; sub(/.*<system-out>/, "") }
      in_out {
        line = $0
        if (sub(/<\/system-out>.*/, "", line)) in_out = 0
        line = unescape(line)
        if (in_skip) {
          if (line ~ /^\[  SKIPPED \]/) in_skip = 0
          else if (line != "") reason = reason (reason == "" ? "" : " ") line
        } else if (line ~ /: Skipped$/) in_skip = 1
      }
      /<\/testcase>/ {
        if (status == "run") passed++
        else if (status == "notrun") {
          skipped++
          if (reason == "") reason = (message == "" ? "no reason given" : message)
          if (length(reason) > 160) reason = substr(reason, 1, 157) "..."
          print "  " run ": " test ": " reason
        } else failed++
      }
      END { print "counts", passed + 0, failed + 0, skipped + 0 }
    ' "$file"
  done | awk '$1 == "counts" && NF == 4 { p += $2; f += $3; s += $4; next } { print }
              END { print p + 0, f + 0, s + 0 }'
}

summary() {
  status=$?
  trap - EXIT
  set +e
  if [ -n "$current" ]; then
    printf '%s\t%s\tFAILED\n' "$current" $(($(date +%s) - started)) >>"$notes/stages"
  fi
  echo
  echo "== summary of sh scripts/run-tests.sh${quick:+ --quick}"
  echo "stages run:"
  if [ -s "$notes/stages" ]; then
    while IFS="$(printf '\t')" read -r name seconds result; do
      printf '  %-58s %12s  %s\n' "$name" "$(duration "$seconds")" "$result"
    done <"$notes/stages"
  else
    echo "  none"
  fi
  touch "$notes/ctest"
  skipped_tests <"$notes/ctest" >"$notes/skipped"
  counts=$(tail -n 1 "$notes/skipped")
  set -- $counts
  passed=$1 failed=$2 skipped=$3
  if [ "$skipped" -gt 0 ]; then
    echo "tests skipped ($skipped), with their reasons:"
    sed '$d' "$notes/skipped"
  else
    echo "tests skipped: none"
  fi
  if [ -n "$packages_before" ]; then
    packages_after=$(dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii' || true)
    added=""
    for arch in $(dpkg --print-foreign-architectures); do
      case " $architectures_before" in *" $arch "*) ;; *) added="$added $arch" ;; esac
    done
    echo "packages: $packages_before installed before the run, $packages_after after$(
      [ -n "$added" ] && echo "; dpkg architectures added:$added")"
  fi
  trees=""
  for tree in "$top"/build* "$top"/out; do
    [ -d "$tree" ] && trees="$trees ${tree#"$top"/}"
  done
  if [ -n "$trees" ]; then
    # shellcheck disable=SC2086  # the trees' names hold no blanks
    size=$(cd "$top" && du -shc $trees 2>/dev/null | tail -n 1 | cut -f 1)
    echo "build trees left in $top: $size in$trees (rm -rf build* out there removes them)"
  fi
  echo "tests: $passed passed, $failed failed, $skipped skipped"
  rm -rf "$notes"
  exit "$status"
}
trap summary EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# stage NAME COMMAND...: one stage, timed and noted for the summary. A failing command ends the
# run there (set -e), and the summary says which stage failed.
stage() {
  current=$1
  shift
  echo "== $current"
  started=$(date +%s)
  "$@"
  printf '%s\t%s\tok\n' "$current" $(($(date +%s) - started)) >>"$notes/stages"
  current=""
}
# ctest_results NAME FILE: the JUnit file that the ctest run NAME writes, for the summary; an
# old one is removed first.
ctest_results() {
  rm -f "$2"
  printf '%s\t%s\n' "$1" "$2" >>"$notes/ctest"
}
# build_and_test plain|sanitize [CTEST ARGS...]: the tree built with its tests, and ctest.
build_and_test() {
  variant=$1
  shift
  dir="$top/build-tests-$variant"
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELDRIX_WERROR=ON -DKELDRIX_TESTS=ON \
    -DKELDRIX_SANITIZE=$sanitize >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest_results "$variant" "$dir/ctest-results.xml"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
    --output-junit "$dir/ctest-results.xml" "$@"
}

sh "$top/scripts/install-deps.sh"
if [ -n "$quick" ]; then
  stage "plain build and tests, the slow ones left out" build_and_test plain -LE slow
  exit 0
fi

stage scripts/check-format.sh sh "$top/scripts/check-format.sh"
sh "$top/scripts/view-deps.sh"  # for the scene previewer and its tests
sh "$top/scripts/ensure-packages.sh" --stage browser  # headless Chromium for the web page's test
stage "plain build and tests" build_and_test plain
stage "sanitizer build and tests (ASan, UBSan)" build_and_test sanitize
# Further stages, each a script of its own: the Windows build under wine, the ARM builds under
# qemu-user, every build type with both compilers, the README's install commands, the fuzz
# targets, and every package of every architecture. Those that run ctest leave its results in
# their build trees. A stage whose script is missing fails the run.
for script in scripts/run-windows-tests.sh scripts/run-arm-tests.sh scripts/run-build-matrix.sh \
  scripts/run-install-test.sh fuzz/run.sh scripts/package.sh; do
  if [ ! -f "$top/$script" ]; then
    echo "missing stage script: $script" >&2
    exit 1
  fi
  case $script in
    scripts/run-windows-tests.sh) ctest_results windows "$top/build-win/ctest-results.xml" ;;
    scripts/run-arm-tests.sh)
      ctest_results arm64 "$top/build-arm64/ctest-results.xml"
      ctest_results armhf "$top/build-armhf/ctest-results.xml"
      ;;
  esac
  stage "$script" sh "$top/$script"
done
