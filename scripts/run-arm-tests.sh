#!/bin/sh
# Cross-compiles the program and its tests for 64-bit (arm64) and 32-bit (armhf) ARM boards
# with Debian's cross toolchains, into build-arm64 and build-armhf, and runs the tests under
# qemu-user through CTest: the test programs and every run of the program they start are
# emulated. Exits non-zero on any failure.
#   sh scripts/run-arm-tests.sh [arm64|armhf]...
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/ensure-packages.sh" --stage arm

jobs=$(nproc)
[ "$#" -gt 0 ] || set -- arm64 armhf
for arch in "$@"; do
  case $arch in
    arm64) triple=aarch64-linux-gnu ;;
    armhf) triple=arm-linux-gnueabihf ;;
    *)
      echo "unknown architecture: $arch (arm64 or armhf)" >&2
      exit 2
      ;;
  esac
  build=$top/build-$arch
  echo "== $arch ($triple)"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELDRIX_WERROR=ON -DKELDRIX_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$triple.cmake" >/dev/null
  cmake --build "$build" -j "$jobs"
  # The results, skipped tests and their reasons with them, are kept in ctest-results.xml
  # (JUnit), which scripts/run-tests.sh sums up.
  ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    --output-junit "$build/ctest-results.xml" </dev/null
  file "$build/keldrix"
done
