#!/bin/sh
# Installs the Debian packages that keldrix-view, the scene previewer, needs to build: the stage
# "view" of scripts/packages.list (libpng for the PNG files, the Hershey fonts for the triplex
# stroke font and Free Pascal's sources for the 8 by 8 BGI font, both built into the program,
# and pkg-config to find libpng).
set -eu
exec sh "$(dirname "$0")/ensure-packages.sh" --stage view
