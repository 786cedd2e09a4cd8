#!/bin/sh
# Makes the scene and history fixtures of keldrix-view's tests by running the real program in
# scratch directories, and writes *.rip and *.dat here:
#   sh make_fixtures.sh KELDRIX_BINARY [KELDRIX_VIEW_BINARY]
# With keldrix-view named, it also draws the golden pictures *.png anew and the history
# listings *.history.txt and *.history.json; look at every picture before committing it.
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

# caller DIR NAME SPEED LOCATION: one recorded run.
caller() {
  {
    printf 'COM1:\r\n%s\r\n' "$3"
    for line in 3 4 5 6 7 8 9; do printf 'x\r\n'; done
    printf '%s\r\n%s\r\n' "$2" "$4"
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
caller "$scratch/node" "John Doe" 2400 "Springfield"
cp "$scratch/node/KELDRIX.RIP" "$here/first_run.rip"
cp "$scratch/node/Keldrix.dat" "$here/first_run.dat"

# The steady state: eleven callers, the history full.
node "The Example BBS"
caller "$scratch/node" "Bob Baker" 1200 "Boston, MA"
caller "$scratch/node" "Cy Chase" 2400 "Chicago, IL"
caller "$scratch/node" "Di Dunn" 4800 "Denver, CO"
caller "$scratch/node" "Ed Evans" 9600 "El Paso, TX"
caller "$scratch/node" "Flo Fox" 14400 "Fresno, CA"
caller "$scratch/node" "Gus Grant" 19200 "Gary, IN"
caller "$scratch/node" "Hal Hart" 28800 "Houston, TX"
caller "$scratch/node" "Ida Irwin" 33600 "Irvine, CA"
caller "$scratch/node" "Jo Jones" 57600 "Juneau, AK"
caller "$scratch/node" "Kim Kearney" 38400 "Kalamazoo, MI"
caller "$scratch/node" "Marla Quinby" 14400 "Tacoma, WA"
cp "$scratch/node/KELDRIX.RIP" "$here/steady_state.rip"
cp "$scratch/node/Keldrix.dat" "$here/steady_state.dat"

# Special characters in the caller fields: the three escaped ones, bytes of code page 437 and
# of UTF-8, and a location longer than 16 characters.
node "The Example BBS"
caller "$scratch/node" "Pipe|Bang!Back\\" 2400 "C:\\DOS\\"
caller "$scratch/node" "$(printf 'Zo\303\253 M\374ller')" 9600 "$(printf 'K\201ln \342\224\200 DE')"
caller "$scratch/node" "Rex Long" 14400 "Llanfairpwllgwyngyll"
cp "$scratch/node/KELDRIX.RIP" "$here/special_characters.rip"
cp "$scratch/node/Keldrix.dat" "$here/special_characters.dat"

# A BBS name too long for the title bar.
node "The Very Long Name Of A Bulletin Board System"
caller "$scratch/node" "John Doe" 2400 "Springfield"
cp "$scratch/node/KELDRIX.RIP" "$here/long_bbs_name.rip"

# A BBS name that ends in a backslash: it swallows the command that sets the 8 by 8 font back.
node "Joe's BBS\\"
caller "$scratch/node" "John Doe" 2400 "Springfield"
cp "$scratch/node/KELDRIX.RIP" "$here/trailing_backslash.rip"

if [ -n "$view" ]; then
  cd "$here"
  for scene in first_run steady_state special_characters long_bbs_name trailing_backslash; do
    "$view" scene "$scene.rip" -o "$scene.png"
  done
  for history in first_run steady_state special_characters; do
    "$view" history "$history.dat" >"$history.history.txt"
    "$view" history --json "$history.dat" >"$history.history.json"
  done
fi
