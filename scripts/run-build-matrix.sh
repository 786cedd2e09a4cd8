#!/bin/sh
# Builds the whole tree (the program, keldrix-logon and, where its libraries are found,
# keldrix-view) with g++ and with clang++, in each of CMake's four build types, once with the
# previewer's libraries found and once as on a machine that lacks them, with every warning an
# error; and in the Release build type (-O3) once more with the tests, which the other stages
# build only at -O2. The tests are not run here: the other stages run them. Exits non-zero on
# any failure.
#   sh scripts/run-build-matrix.sh [COMPILER...]     (default: g++ clang++)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sh "$top/scripts/ensure-packages.sh" --stage matrix view

jobs=$(nproc)
matrix=$top/build-matrix
mkdir -p "$matrix"
# A cache of compiled objects: the build without the previewer, and the one with the tests,
# take every object of the program from the build with the previewer.
export CCACHE_DIR="$matrix/ccache" CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$top"
[ "$#" -gt 0 ] || set -- g++ clang++
for compiler in "$@"; do
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    variants="found missing"
    [ "$type" = Release ] && variants="found missing tests"
    for variant in $variants; do
      build="$matrix/$compiler-$type-$variant"
      options="-DKELDRIX_TESTS=OFF"
      case $variant in
        # As on a machine without them: CMake finds no libpng.
        missing) options="$options -DCMAKE_DISABLE_FIND_PACKAGE_PNG=TRUE" ;;
        tests) options="-DKELDRIX_TESTS=ON" ;;
      esac
      if [ "$variant" = tests ]; then
        echo "== $compiler $type, with the tests"
      else
        echo "== $compiler $type, previewer's libraries $variant"
      fi
      rm -rf "$build"
      # shellcheck disable=SC2086
      cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DKELDRIX_WERROR=ON $options >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log"; exit 1; }
      if grep -q "keldrix-view is not built" "$build.configure.log"; then
        built="without keldrix-view"
        [ "$variant" != missing ] && { cat "$build.configure.log"; echo "keldrix-view was left out" >&2; exit 1; }
      else
        built="with keldrix-view"
        [ "$variant" = missing ] && { echo "keldrix-view was built without its libraries" >&2; exit 1; }
      fi
      [ "$variant" = tests ] && built="$built and the tests"
      cmake --build "$build" -j "$jobs" >"$build.build.log" 2>&1 ||
        { tail -60 "$build.build.log"; exit 1; }
      echo "built $built"
    done
  done
done
ccache --show-stats 2>/dev/null | grep -iE "hit|miss" | head -4 || true
