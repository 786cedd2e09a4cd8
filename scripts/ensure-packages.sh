#!/bin/sh
# Installs those of the Debian packages named that are missing; as root only.
#   sh scripts/ensure-packages.sh --stage STAGE     the packages of STAGE in scripts/packages.list
#   sh scripts/ensure-packages.sh [--no-recommends] PACKAGE...
set -eu
if [ "${1:-}" = "--stage" ]; then
  stage=${2:?usage: ensure-packages.sh --stage STAGE}
  list="$(dirname "$0")/packages.list"
  # The stage's line, comments and the "STAGE:" before the packages taken off.
  lines=$(sed -e 's/#.*//' "$list" | awk -v stage="$stage:" '$1 == stage {$1 = ""; print}')
  if [ -z "$lines" ]; then
    echo "no stage \"$stage\" in $list" >&2
    exit 1
  fi
  if [ "$(printf '%s\n' "$lines" | wc -l)" -ne 1 ]; then
    echo "stage \"$stage\" is on more than one line of $list" >&2
    exit 1
  fi
  # shellcheck disable=SC2086
  set -- $lines
fi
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
