#!/bin/sh
# Makes every package of every architecture into out/ and lists them: the Debian packages
# keldrix and keldrix-view for amd64, keldrix for arm64 and armhf (cross-compiled), and the
# Windows zips for 64-bit and 32-bit Windows. Each Debian package is checked with lintian,
# keldrix-view's also for a dependency on a console or font package; each zip is unpacked into a
# fresh wine prefix of its width and its three programs are run from there. Exits non-zero when
# a build fails, when a manual page draws warnings from groff, when lintian reports any tag but
# a pedantic one, when that check fails, or when the zip's programs do not record a caller.
#   sh scripts/package.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/out

sh "$top/scripts/ensure-packages.sh" --stage package view arm windows windows32

# The manual pages must format without a single warning.
for page in docs/keldrix.1 tools/view/keldrix-view.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$top/$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page draws warnings:" >&2
    echo "$warnings" >&2
    exit 1
  fi
done

rm -rf "$out"
mkdir -p "$out"
jobs=$(nproc)

# buildflags ARCH NAME: dpkg-buildflags' NAME (CXXFLAGS, LDFLAGS...) for ARCH, with every
# hardening it has, bindnow (-z now: Debian leaves it out by default, lintian asks for it) too.
buildflags() {
  DEB_HOST_ARCH=$1 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$2"
}
# package ARCH [TOOLCHAIN]: a release build for ARCH whose optimisation is Debian's -O2, with
# Debian's own compiler and linker flags (buildflags), and its Debian packages.
package() {
  arch=$1
  toolchain=${2:-}
  build=$top/build-pkg-$arch
  set --
  [ -n "$toolchain" ] && set -- -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain.cmake"
  echo "== Debian packages for $arch"
  rm -rf "$build"
  CXXFLAGS="$(buildflags "$arch" CXXFLAGS) $(buildflags "$arch" CPPFLAGS)" \
  LDFLAGS=$(buildflags "$arch" LDFLAGS) \
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DKELDRIX_TESTS=OFF -DKELDRIX_WERROR=ON \
      -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  (cd "$build" && cpack -G DEB >/dev/null)
  for deb in "$build"/*.deb; do
    echo "-- $(basename "$deb")"
    dpkg-deb --field "$deb" Package Architecture Depends Recommends Suggests
    dpkg-deb --contents "$deb" | awk '{print "   ", $6, $7, $8}'
    # The previewer's fonts are built in: it pulls in no console, keyboard or font package.
    case $(basename "$deb") in
      keldrix-view_*)
        if dpkg-deb --field "$deb" Depends | grep -Eiq 'console|keyboard|kbd|xkb|font'; then
          echo "keldrix-view depends on a console or font package" >&2
          exit 1
        fi
        ;;
    esac
    # Any tag but a pedantic one fails the build: an information too (hardening-no-bindnow is
    # one).
    status=0
    lintian --fail-on error,warning,info --display-info --tag-display-limit 0 "$deb" \
      >"$deb.lintian" 2>&1 || status=$?
    grep -v "^running with root privileges" "$deb.lintian" || true
    [ "$status" -eq 0 ] || { echo "lintian: tags in $deb" >&2; exit 1; }
    cp "$deb" "$out/"
  done
}
# run_packaged ARCH [EMULATOR...]: keldrix-logon as the package ARCH installs it, run (under the
# emulator given) on the example node's drop file: the caller is recorded.
run_packaged() {
  arch=$1
  shift
  root=$top/build-pkg-$arch/unpacked
  rm -rf "$root"
  dpkg-deb -x "$out/keldrix_"*"_$arch.deb" "$root"
  shared=$root/shared
  mkdir "$shared"
  cp "$top/examples/node/KELDRIX.CFG" "$shared/"
  log=$("$@" "$root/usr/bin/keldrix-logon" "$top/examples/node/DOOR.SYS" \
    "$shared" 2>&1 </dev/null) || true
  case $log in
    *": recorded") echo "-- keldrix_*_$arch.deb: its programs record the example caller" ;;
    *) echo "the $arch package's programs did not record the caller: $log" >&2; exit 1 ;;
  esac
}

package amd64
run_packaged amd64
package arm64 aarch64-linux-gnu
run_packaged arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu
package armhf arm-linux-gnueabihf
run_packaged armhf qemu-arm -L /usr/arm-linux-gnueabihf

# windows_zip TOOLCHAIN [--32]: a release build for Windows and its zip, checked in a fresh wine
# prefix (a 32-bit one with --32).
windows_zip() {
  build=$top/build-pkg-$1
  echo "== the Windows zip ($1)"
  rm -rf "$build"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELDRIX_TESTS=OFF \
    -DKELDRIX_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$1.cmake" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  (cd "$build" && cpack -G ZIP >/dev/null)
  zip=$(ls "$build"/*.zip)
  cp "$zip" "$out/"
  sh "$top/scripts/check-windows-zip.sh" ${2:-} "$out/$(basename "$zip")"
}
windows_zip mingw-w64-x86_64
windows_zip mingw-w64-i686 --32

echo "== $out"
ls -l "$out"
