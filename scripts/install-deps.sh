#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing.
set -eu
exec sh "$(dirname "$0")/ensure-packages.sh" cmake ninja-build g++ libgtest-dev libgmock-dev tmux \
  time
