#!/bin/sh
# Builds the Debian package in build-pkg, checks it with lintian and lists its contents.
# Exits non-zero when the build fails, when the manual page draws warnings from groff, or when
# lintian reports an error.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-pkg

sh "$top/scripts/ensure-packages.sh" --stage package

# The manual page must format without a single warning.
warnings=$(groff -man -Tutf8 -ww -z "$top/docs/keldrix.1" 2>&1)
if [ -n "$warnings" ]; then
  echo "docs/keldrix.1 draws warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi

# Debian's own compiler and linker flags, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

rm -rf "$build"
# A release build whose optimisation is Debian's -O2 from the flags above.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DKELDRIX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/keldrix_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"
echo "== contents"
dpkg-deb -c "$deb"
echo "== lintian"
# Tags at warning level and below are shown; an error fails the build.
lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
echo "lintian: no errors"
