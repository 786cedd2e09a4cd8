#!/bin/sh
# Installs the Debian packages that keldrix-view, the scene previewer, needs to build and to
# draw: libpng for the PNG files, the Hershey fonts for the triplex stroke font, the Linux
# console fonts for the 8 by 8 bitmap font, and pkg-config to find libpng.
set -eu
packages="libpng-dev hershey-fonts-data libhersheyfont-dev console-setup-linux pkg-config"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (install them with apt-get as root)" >&2
  exit 1
fi
echo "installing:$missing"
apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null
