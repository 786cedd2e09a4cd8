#!/bin/sh
# Installs those of the Debian packages named that are missing, with one apt-get update; as root
# only.
#   sh scripts/ensure-packages.sh --stage STAGE...   the packages of each STAGE in packages.list
#   sh scripts/ensure-packages.sh [--no-recommends] PACKAGE...
set -eu
missing=""       # installed with the packages they recommend
missing_bare=""  # installed without them
# note [--no-recommends] PACKAGE...: notes those of the packages that are not installed.
note() {
  bare=""
  if [ "${1:-}" = "--no-recommends" ]; then
    bare=1
    shift
  fi
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" &&
      continue
    if [ -n "$bare" ]; then
      missing_bare="$missing_bare $package"
    else
      missing="$missing $package"
    fi
  done
}
if [ "${1:-}" = "--stage" ]; then
  shift
  : "${1:?usage: ensure-packages.sh --stage STAGE...}"
  list="$(dirname "$0")/packages.list"
  for stage in "$@"; do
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
    note $lines
  done
else
  note "$@"
fi
[ -z "$missing$missing_bare" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing$missing_bare (install them with apt-get as root)" >&2
  exit 1
fi
echo "installing:$missing$missing_bare"
# A package of another architecture (wine32:i386) needs that architecture added first.
for package in $missing $missing_bare; do
  case $package in
    *:*)
      arch=${package#*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        dpkg --add-architecture "$arch"
      fi
      ;;
  esac
done
apt-get update -q >/dev/null
# shellcheck disable=SC2086
if [ -n "$missing" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null
fi
# shellcheck disable=SC2086
if [ -n "$missing_bare" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing_bare \
    >/dev/null
fi
