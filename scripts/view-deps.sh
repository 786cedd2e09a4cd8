#!/bin/sh
# Installs the Debian packages that keldrix-view, the scene previewer, needs to build and to
# draw: the stage "view" of scripts/packages.list (libpng for the PNG files, the Hershey fonts
# for the triplex stroke font, the Linux console fonts for the 8 by 8 bitmap font, and
# pkg-config to find libpng).
set -eu
exec sh "$(dirname "$0")/ensure-packages.sh" --stage view
