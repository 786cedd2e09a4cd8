#!/bin/sh
# Makes the scene and history fixtures of keldrix-view's tests by running the real program in
# scratch directories, and writes *.rip and *.dat here:
#   sh make_fixtures.sh KELDRIX_BINARY [KELDRIX_VIEW_BINARY]
# With keldrix-view named, it also draws the golden pictures *.png anew and the history
# listings *.history.txt; look at every picture before committing it.
set -eu
keldrix=$(realpath "$1")
view=${2:+$(realpath "$2")}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# config DIR BBSNAME: a configuration with the scene beside it and an empty skip list.
config() {
  printf '%s\r\nKELDRIX.RIP\r\n' "$2" >"$1/KELDRIX.CFG"
}

# caller DIR SPEED NAME LOCATION: one recorded run.
caller() {
  {
    printf 'COM1:\r\n%s\r\n' "$2"
    for line in 3 4 5 6 7 8 9; do printf 'x\r\n'; done
    printf '%s\r\n%s\r\n' "$3" "$4"
    for line in 12 13 14; do printf 'x\r\n'; done
    printf '50\r\n'
  } >"$1/Door.Sys"
  (cd "$1" && setsid "$keldrix" </dev/null >/dev/null 2>&1)
}

node() {
  rm -rf "$scratch/node"
  mkdir "$scratch/node"
  config "$scratch/node" "$1"
}

# The first run: one caller, nine empty records.
node "This Spitfire BBS"
caller "$scratch/node" 2400 "John Doe" "Springfield"
cp "$scratch/node/KELDRIX.RIP" "$here/first_run.rip"
cp "$scratch/node/Keldrix.dat" "$here/first_run.dat"

# The steady state: eleven callers, the history full.
node "The Example BBS"
caller "$scratch/node" 1200 "Bob Baker" "Boston, MA"
caller "$scratch/node" 2400 "Cy Chase" "Chicago, IL"
caller "$scratch/node" 4800 "Di Dunn" "Denver, CO"
caller "$scratch/node" 9600 "Ed Evans" "El Paso, TX"
caller "$scratch/node" 14400 "Flo Fox" "Fresno, CA"
caller "$scratch/node" 19200 "Gus Grant" "Gary, IN"
caller "$scratch/node" 28800 "Hal Hart" "Houston, TX"
caller "$scratch/node" 33600 "Ida Irwin" "Irvine, CA"
caller "$scratch/node" 57600 "Jo Jones" "Juneau, AK"
caller "$scratch/node" 38400 "Kim Kearney" "Kalamazoo, MI"
caller "$scratch/node" 14400 "Marla Quinby" "Tacoma, WA"
cp "$scratch/node/KELDRIX.RIP" "$here/steady_state.rip"
cp "$scratch/node/Keldrix.dat" "$here/steady_state.dat"

# Special characters in the caller fields: the three escaped ones, bytes of code page 437 and
# of UTF-8, and a location longer than 16 characters.
node "The Example BBS"
caller "$scratch/node" 2400 "Pipe|Bang!Back\\" "C:\\DOS\\"
caller "$scratch/node" 9600 "$(printf 'Zo\303\253 M\374ller')" "$(printf 'K\201ln \342\224\200 DE')"
caller "$scratch/node" 14400 "Rex Long" "Llanfairpwllgwyngyll"
cp "$scratch/node/KELDRIX.RIP" "$here/special_characters.rip"
cp "$scratch/node/Keldrix.dat" "$here/special_characters.dat"

# A BBS name too long for the title bar.
node "The Very Long Name Of A Bulletin Board System"
caller "$scratch/node" 2400 "John Doe" "Springfield"
cp "$scratch/node/KELDRIX.RIP" "$here/long_bbs_name.rip"

# A BBS name that ends in a backslash: it swallows the command that sets the 8 by 8 font back.
node "Joe's BBS\\"
caller "$scratch/node" 2400 "John Doe" "Springfield"
cp "$scratch/node/KELDRIX.RIP" "$here/trailing_backslash.rip"

if [ -n "$view" ]; then
  cd "$here"
  for scene in first_run steady_state special_characters long_bbs_name trailing_backslash; do
    "$view" scene "$scene.rip" -o "$scene.png"
  done
  for history in first_run steady_state special_characters; do
    "$view" history "$history.dat" >"$history.history.txt"
  done
fi
