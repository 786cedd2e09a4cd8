#!/bin/sh
# Cross-compiles the Windows program and its tests with MinGW-w64 into build-win and runs the
# tests under wine through CTest, in a throwaway wine prefix. Exits non-zero on any failure.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-win

# As root, the script runs in a mount namespace of its own, where a small full tmpfs is the
# disk of the disk-full cases: nothing stays mounted once it ends, however it ends.
if [ -z "${KELDRIX_MOUNT_NAMESPACE:-}" ] && [ "$(id -u)" -eq 0 ] &&
  unshare -m --propagation private true 2>/dev/null; then
  KELDRIX_MOUNT_NAMESPACE=1 exec unshare -m --propagation private sh "$0" "$@"
fi
full_disk=""

sh "$top/scripts/ensure-packages.sh" --stage windows

# A prefix of its own (scripts/wine-prefix.sh), and the mounts and files of this script.
nobody_home=""
wine_prefix_name=keldrix-wine
. "$top/scripts/wine-prefix.sh"
wine_prefix_extra_cleanup() {
  if [ -n "$nobody_home" ]; then
    HOME=$nobody_home WINEPREFIX=$nobody_home/prefix $as_nobody wineserver -k 2>/dev/null || true
    rm -rf "$nobody_home"
  fi
  if [ -n "$full_disk" ]; then
    umount "$full_disk" 2>/dev/null || true
    rmdir "$full_disk" 2>/dev/null || true
  fi
}
if [ -n "${KELDRIX_MOUNT_NAMESPACE:-}" ]; then
  full_disk=$(mktemp -d "${TMPDIR:-/tmp}/keldrix-full-XXXXXX")
  if mount -t tmpfs -o size=64k tmpfs "$full_disk" 2>/dev/null; then
    dd if=/dev/zero of="$full_disk/filler" bs=4k 2>/dev/null || true
    export KELDRIX_FULL_DISK="Z:$full_disk"  # wine shows the host's files on drive Z:
  fi
fi

jobs=$(nproc)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELDRIX_WERROR=ON -DKELDRIX_TESTS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "$jobs"
# On a busy machine wine now and then fails to start a program at all ("ShellExecuteEx failed:
# Internal error"): a test that fails is run once more, and fails the stage only if it fails
# again. The results, skipped tests and their reasons with them, are kept in
# build-win/ctest-results.xml (JUnit), which scripts/run-tests.sh sums up.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2 \
  --output-junit "$build/ctest-results.xml" </dev/null

# Root may write a read-only file under wine; those cases are run again as nobody, in a prefix
# of nobody's own, when this runs as root and nobody can read the build.
as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 &&
  $as_nobody test -r "$build/keldrix_tests.exe" -a -r "$top/tests/fixtures" 2>/dev/null; then
  nobody_home=$(mktemp -d "${TMPDIR:-/tmp}/keldrix-wine-nobody-XXXXXX")
  chown nobody:nogroup "$nobody_home"
  echo "== read-only files, run as nobody"
  output=$(env HOME="$nobody_home" WINEPREFIX="$nobody_home/prefix" $as_nobody \
    sh -c 'wineboot --init </dev/null >/dev/null 2>&1; exec wine "$1" \
      --gtest_filter="WindowsProgramTest.ADirectoryOrAReadOnlyFileIsAPathFileAccessError"' \
    sh "$build/keldrix_tests.exe" </dev/null 2>&1) || { echo "$output"; exit 1; }
  echo "$output" | tail -n 3
  if echo "$output" | grep -q "SKIPPED"; then
    echo "the read-only cases were skipped as nobody too" >&2
    exit 1
  fi
else
  echo "== read-only files: not run as another user (needs root, setpriv and a build nobody can read)"
fi
echo "Windows program: $build/keldrix.exe"
