#!/bin/sh
# Builds and runs every test: once plainly, once with AddressSanitizer and UBSan.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/install-deps.sh"
sh "$top/scripts/view-deps.sh"  # for the scene previewer and its tests
sh "$top/scripts/ensure-packages.sh" --stage browser  # headless Chromium for the web page's test
jobs=$(nproc)
for variant in plain sanitize; do
  dir="$top/build-tests-$variant"
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  echo "== $variant build"
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELDRIX_WERROR=ON -DKELDRIX_TESTS=ON \
    -DKELDRIX_SANITIZE=$sanitize >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
# Further stages, each a script of its own: the Windows build under wine, the ARM builds under
# qemu-user, every build type with both compilers, the README's install commands, the fuzz
# targets, and every package of every architecture.
# A stage whose script is missing fails the run.
for stage in scripts/run-windows-tests.sh scripts/run-arm-tests.sh scripts/run-build-matrix.sh \
  scripts/run-install-test.sh fuzz/run.sh scripts/package.sh; do
  if [ ! -f "$top/$stage" ]; then
    echo "missing stage script: $stage" >&2
    exit 1
  fi
  echo "== $stage"
  sh "$top/$stage"
done
