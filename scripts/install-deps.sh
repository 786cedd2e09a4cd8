#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing: the stage
# "build" of scripts/packages.list.
set -eu
exec sh "$(dirname "$0")/ensure-packages.sh" --stage build
