#!/bin/sh
# Installs those of the Debian packages named that are missing; as root only.
#   sh scripts/ensure-packages.sh [--no-recommends] PACKAGE...
set -eu
options=""
if [ "${1:-}" = "--no-recommends" ]; then
  options="--no-install-recommends"
  shift
fi
missing=""
for package in "$@"; do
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
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive apt-get install -y -q $options $missing >/dev/null
