#!/bin/sh
# End-to-end tests of contrib/keldrix-logon with the built program.
#
#   sh contrib/keldrix_logon_test.sh PATH/TO/keldrix
#
# Every case runs the script in its own scratch directories, whose names hold spaces, and
# checks the bytes that a sysop would find afterwards: Door.Sys, Keldrix.dat, the drop file.
set -u
LC_ALL=C
export LC_ALL

here=$(cd "$(dirname "$0")" && pwd)
script=$here/keldrix-logon
binary=${1:?usage: keldrix_logon_test.sh PATH/TO/keldrix}
case $binary in
  /*) ;;
  *) binary=$(pwd)/$binary ;;
esac
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/keldrix logon.XXXXXX")
cleanup() {
  [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null
  rm -rf -- "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

cr=$(printf '\r')
failures=0
passed=0
case_name=

check() {  # check DESCRIPTION COMMAND...: one assertion of the current case
  what=$1
  shift
  if "$@"; then
    return 0
  fi
  echo "FAILED: $case_name: $what" >&2
  failures=$((failures + 1))
  case_ok=no
  return 1
}

begin() {
  case_name=$1
  case_ok=yes
  n=$((${n:-0} + 1))
  work="$scratch/case $n"
  mkdir -p "$work/node dir" "$work/data dir"
  data="$work/data dir"
  node="$work/node dir"
  # A configuration with an empty skip list and the scene beside it.
  printf 'Test BBS\r\nKELDRIX.RIP\r\n' >"$data/KELDRIX.CFG"
}

end() {
  if [ "$case_ok" = yes ]; then
    passed=$((passed + 1))
    echo "ok: $case_name"
  fi
}

# Runs the script with no controlling terminal (so the status screen goes nowhere), standard
# input from /dev/null, and its output in $work/out and $work/err; $status is its exit status.
logon() {
  setsid -w sh "$script" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
}

# drop_file NAME BPS FROM LEVEL: the 15 lines of a drop file, each ended by LF alone.
drop_file() {
  printf 'COM1:\n%s\n8\n1\n19200\nY\nY\nY\nY\n%s\n%s\n555-0142\n555-0199\nNOTSHOWN\n%s\n' \
    "$2" "$1" "$3" "$4"
}

# record FILE K: record K (from 1) of a history file, as hex bytes.
record() {
  dd if="$1" bs=46 skip=$(($2 - 1)) count=1 2>/dev/null | od -An -tx1 -v | tr -d ' \n'
}

# stored NAME BPS FROM: the record the program stores for a caller (name, location, speed), as
# hex bytes.
stored() {
  printf '%-20.20s%-20.20s%-6.6s' "$1" "$3" "$2" | od -An -tx1 -v | tr -d ' \n'
}

same_bytes() { cmp -s -- "$1" "$2"; }
equals() { [ "$1" = "$2" ]; }
exists() { [ -e "$1" ]; }
absent() { [ ! -e "$1" ]; }
contains() { grep -q -F -- "$2" "$1"; }
empty() { [ ! -s "$1" ]; }
lock_is_held() { ! flock -n "$1" true; }
lock_is_free() { flock -n "$1" true; }

# wait_until COMMAND...: polls until COMMAND succeeds; fails after about 30 seconds.
wait_until() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -ge 600 ] && return 1
    sleep 0.05
  done
}

zeros=$(head -c 46 /dev/zero | od -An -tx1 -v | tr -d ' \n')

begin "a missing or extra argument gives the usage message and status 2"
usage_text="usage: keldrix-logon [-p PROGRAM] [-w SECONDS] DROPFILE DIRECTORY"
drop_file "Ann" 2400 "Here" 10 >"$node/DOOR.SYS"
for args in "none" "drop" "drop dir extra" "-w"; do
  case $args in
    none) logon ;;
    drop) logon "$node/DOOR.SYS" ;;
    "drop dir extra") logon "$node/DOOR.SYS" "$data" extra ;;
    -w) logon -w "$node/DOOR.SYS" "$data" ;;
  esac
  check "$args: status 2" equals "$status" 2
  check "$args: usage on stderr" equals "$(tail -n 1 "$work/err")" "$usage_text"
  check "$args: nothing on stdout" empty "$work/out"
done
check "nothing written into the directory" absent "$data/Door.Sys"
check "nothing written into the directory" absent "$data/Keldrix.dat"
end

begin "an LF-only drop file is copied with CR LF line ends and the caller recorded"
# A name with a byte above 127 and a location with a space; the last line has no line end.
printf 'COM2:\n14400\n8\n1\n19200\nY\nY\nY\nY\nJos\351 Ortega\nSan Jos\351, CA\n555-0142\n555-0199\nNOTSHOWN\n20\nlast line' \
  >"$node/door.sys"
cp "$node/door.sys" "$work/as written"
logon -p "$binary" "$node/door.sys" "$data"
check "status 0" equals "$status" 0
check "no report" empty "$work/out"
printf 'COM2:\r\n14400\r\n8\r\n1\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nJos\351 Ortega\r\nSan Jos\351, CA\r\n555-0142\r\n555-0199\r\nNOTSHOWN\r\n20\r\nlast line' \
  >"$work/want"
check "Door.Sys has CR LF line ends" same_bytes "$data/Door.Sys" "$work/want"
check "the BBS's drop file is unchanged" same_bytes "$node/door.sys" "$work/as written"
check "caller is record 10" equals "$(record "$data/Keldrix.dat" 10)" \
  "$(stored "$(printf 'Jos\351 Ortega')" 14400 "$(printf 'San Jos\351, CA')")"
check "history is ten records" equals "$(wc -c <"$data/Keldrix.dat" | tr -d ' ')" 460
check "scene written" exists "$data/KELDRIX.RIP"
check "no scratch file left" absent "$data/Door.Sys.keldrix-logon"
end

begin "CR LF lines are copied as they are; LF-only lines among them get their CR"
# Lines 1-2 CR LF, 3 LF alone, 4 ends in CR CR LF, 5 in LF CR LF; a NUL, a byte 26 and a CR
# inside a line stay; the file ends with CR LF.
{
  printf 'COM1:\r\n9600\r\nthree\nfour\r\r\nfive\n\r\n'
  printf 'x\000y\r\n\032\r\nmid%sline\r\nY\r\nKim Lee\r\nOslo\r\n' "$cr"
  printf '1\r\n2\r\n3\r\n30\r\n'
} >"$node/DOOR.SYS"
{
  printf 'COM1:\r\n9600\r\nthree\r\nfour\r\r\nfive\r\n\r\n'
  printf 'x\000y\r\n\032\r\nmid%sline\r\nY\r\nKim Lee\r\nOslo\r\n' "$cr"
  printf '1\r\n2\r\n3\r\n30\r\n'
} >"$work/want"
cp "$node/DOOR.SYS" "$work/as written"
logon -p "$binary" "$node/DOOR.SYS" "$data"
check "status 0" equals "$status" 0
check "Door.Sys" same_bytes "$data/Door.Sys" "$work/want"
check "the BBS's drop file is unchanged" same_bytes "$node/DOOR.SYS" "$work/as written"
# The byte 26 that begins line 9 ends the file for the program: line 9 is never reached.
check "report" equals "$(od -An -c "$work/out" | tr -s ' \n' ' ')" \
  "$(printf '\r\nInput past end of file in line 0 of module KELDRIX  at address 0004:0019\r\n' |
    od -An -c | tr -s ' \n' ' ')"
drop_file "Kim Lee" 9600 "Oslo" 30 | sed "s/\$/$cr/" >"$node/DOOR.SYS"
logon -p "$binary" "$node/DOOR.SYS" "$data"
check "a CR LF file is copied byte for byte" same_bytes "$data/Door.Sys" "$node/DOOR.SYS"
check "and recorded" equals "$(record "$data/Keldrix.dat" 10)" "$(stored "Kim Lee" 9600 Oslo)"
end

begin "the program is found with -p, KELDRIX_PROGRAM, beside the script, and on PATH"
mkdir -p "$work/bin one" "$work/bin two" "$work/empty bin"
cp "$script" "$work/bin one/keldrix-logon"
ln -s "$binary" "$work/bin one/keldrix"
cp "$script" "$work/empty bin/keldrix-logon"
chmod +x "$work/bin one/keldrix-logon" "$work/empty bin/keldrix-logon"
ln -s "$binary" "$work/bin two/keldrix"
i=0
for way in beside path variable missing; do
  i=$((i + 1))
  drop_file "Caller $i" 1200 "Town $i" 10 >"$node/DOOR.SYS"
  case $way in
    beside)
      PATH=/usr/bin:/bin setsid -w "$work/bin one/keldrix-logon" "$node/DOOR.SYS" "$data" \
        </dev/null >"$work/out" 2>"$work/err"
      ;;
    path)
      PATH="$work/bin two:/usr/bin:/bin" setsid -w "$work/empty bin/keldrix-logon" \
        "$node/DOOR.SYS" "$data" </dev/null >"$work/out" 2>"$work/err"
      ;;
    variable)
      KELDRIX_PROGRAM=$binary PATH=/usr/bin:/bin setsid -w "$work/empty bin/keldrix-logon" \
        "$node/DOOR.SYS" "$data" </dev/null >"$work/out" 2>"$work/err"
      ;;
    missing)
      PATH=/usr/bin:/bin setsid -w "$work/empty bin/keldrix-logon" "$node/DOOR.SYS" "$data" \
        </dev/null >"$work/out" 2>"$work/err"
      ;;
  esac
  status=$?
  if [ "$way" = missing ]; then
    check "$way: status 127" equals "$status" 127
    check "$way: message" contains "$work/err" "keldrix not found beside"
    check "$way: no caller recorded" equals "$(record "$data/Keldrix.dat" 10)" \
      "$(stored "Caller 3" 1200 "Town 3")"
  else
    check "$way: status 0" equals "$status" 0
    check "$way: recorded" equals "$(record "$data/Keldrix.dat" 10)" \
      "$(stored "Caller $i" 1200 "Town $i")"
  fi
done
# The script hands back the program's own exit status.
printf '#!/bin/sh\nexit 7\n' >"$work/seven"
chmod +x "$work/seven"
logon -p "$work/seven" "$node/DOOR.SYS" "$data"
check "the program's status is returned" equals "$status" 7
end

begin "a missing drop file or directory: message, status 1, the program not run"
drop_file "Old Caller" 2400 "Old Town" 10 | sed "s/\$/$cr/" >"$data/Door.Sys"
logon -p "$binary" "$node/no such file" "$data"
check "missing drop file: status 1" equals "$status" 1
check "missing drop file: message" contains "$work/err" "no drop file $node/no such file"
check "missing drop file: the old Door.Sys was not run" absent "$data/Keldrix.dat"
logon -p "$binary" "$node/DOOR.SYS" "$work/no such dir"
check "missing directory: status 1" equals "$status" 1
check "missing directory: message" contains "$work/err" "no directory $work/no such dir"
# A drop file that is the directory's Door.Sys itself would be rewritten: it is refused.
printf 'one\ntwo\n' >"$data/Door.Sys"
cp "$data/Door.Sys" "$work/as written"
logon -p "$binary" "$data/Door.Sys" "$data"
check "drop file in place: status 1" equals "$status" 1
check "drop file in place: message" contains "$work/err" "is $data/Door.Sys itself"
check "drop file in place: unchanged" same_bytes "$data/Door.Sys" "$work/as written"
check "drop file in place: the program not run" absent "$data/Keldrix.dat"
end

begin "the lock is held while the drop file is copied"
# The drop file is a FIFO, so node A holds its copy open until the test writes the caller.
mkfifo "$node/DOOR.SYS"
setsid -w sh "$script" -p "$binary" "$node/DOOR.SYS" "$data" </dev/null >/dev/null 2>&1 &
holder=$!
if check "lock taken during the copy" wait_until lock_is_held "$data"; then
  drop_file "Node B" 2400 "Bee" 10 >"$work/drop b"
  logon -w 0 -p "$binary" "$work/drop b" "$data"
  check "a second node with -w 0: status 1" equals "$status" 1
  check "a second node with -w 0: message" contains "$work/err" "is in use by another node"
  check "a second node does not touch Door.Sys" absent "$data/Door.Sys"
  drop_file "Node A" 2400 "Ay" 10 >"$node/DOOR.SYS"
else
  : <>"$node/DOOR.SYS"  # lets node A's copy go on, with an empty drop file
fi
wait "$holder"
status=$?
holder=
check "node A: status 0" equals "$status" 0
check "node A recorded" equals "$(record "$data/Keldrix.dat" 10)" "$(stored "Node A" 2400 Ay)"
check "node B not recorded" equals "$(record "$data/Keldrix.dat" 9)" "$zeros"
check "lock released" lock_is_free "$data"
end

begin "the lock is held while the program runs"
# A stand-in program that says it has started, waits to be let go, then runs keldrix.
mkfifo "$work/gate"
cat >"$work/stand-in" <<EOF
#!/bin/sh
: >started
read line <"$work/gate"
exec "$binary"
EOF
chmod +x "$work/stand-in"
drop_file "Held Caller" 2400 "Lockton" 10 >"$node/DOOR.SYS"
setsid -w sh "$script" -p "$work/stand-in" "$node/DOOR.SYS" "$data" </dev/null >/dev/null 2>&1 &
holder=$!
if check "program started" wait_until exists "$data/started"; then
  check "lock held while it runs" lock_is_held "$data"
  echo go >"$work/gate"
else
  : <>"$work/gate"
fi
wait "$holder"
status=$?
holder=
check "status 0" equals "$status" 0
check "recorded" equals "$(record "$data/Keldrix.dat" 10)" "$(stored "Held Caller" 2400 Lockton)"
check "lock released after the run" lock_is_free "$data"
end

begin "eight nodes logging on at once lose no caller"
pids=
for i in 1 2 3 4 5 6 7 8; do
  mkdir -p "$work/node $i"
  drop_file "Caller $i" 2400 "Node $i" 10 >"$work/node $i/DOOR.SYS"
  setsid -w sh "$script" -p "$binary" "$work/node $i/DOOR.SYS" "$data" \
    </dev/null >"$work/out $i" 2>&1 &
  pids="$pids $!"
done
for pid in $pids; do
  wait "$pid"
  check "a node's status" equals "$?" 0
done
for i in 1 2 3 4 5 6 7 8; do
  check "node $i: no report" empty "$work/out $i"
done
check "history is ten records" equals "$(wc -c <"$data/Keldrix.dat" | tr -d ' ')" 460
check "record 1 empty" equals "$(record "$data/Keldrix.dat" 1)" "$zeros"
check "record 2 empty" equals "$(record "$data/Keldrix.dat" 2)" "$zeros"
for k in 3 4 5 6 7 8 9 10; do record "$data/Keldrix.dat" "$k"; echo; done | sort >"$work/got"
for i in 1 2 3 4 5 6 7 8; do stored "Caller $i" 2400 "Node $i"; echo; done | sort >"$work/want"
check "records 3 to 10 are the eight callers, each once" same_bytes "$work/got" "$work/want"
end

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
