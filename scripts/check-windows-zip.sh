#!/bin/sh
# Checks the Windows zip as a sysop meets it: unpacked into a folder of a fresh wine prefix, it
# holds the programs and their texts and nothing else; keldrix-logon.exe run from there records
# a caller of a node in a shared folder set up with the zip's example configuration, and
# keldrix.exe run there directly records the next one; keldrix-view.exe lists both and finds
# nothing wrong there, and names what is wrong once the BBS name ends in a backslash.
#   sh scripts/check-windows-zip.sh KELDRIX.ZIP
set -eu
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
wine_prefix_name=keldrix-zip
. "$(dirname "$0")/wine-prefix.sh"
c=$WINEPREFIX/drive_c

fail() {
  echo "the Windows zip: $*" >&2
  exit 1
}

mkdir -p "$c/keldrix"
(cd "$c/keldrix" && cmake -E tar xf "$zip")
got=$(cd "$c/keldrix" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want="COPYING.txt FORMATS.txt KELDRIX-LOGON.txt KELDRIX.CFG.example README-WINDOWS.txt \
keldrix-logon.exe keldrix-view.exe keldrix.exe "
[ "$got" = "$want" ] || fail "holds $got, not $want"
grep -q "$(printf '\r')$" "$c/keldrix/README-WINDOWS.txt" || fail "its guide's lines do not end in CR LF"

# A node's drop file, as a Windows BBS writes it, and the shared folder.
mkdir -p "$c/bbs/node1" "$c/bbs/keldrix"
i=1
while [ $i -le 52 ]; do
  case $i in
    2) line=38400 ;; 10) line="Ann Caller" ;; 11) line=Springfield ;; 15) line=10 ;;
    *) line="line $i" ;;
  esac
  printf '%s\r\n' "$line"
  i=$((i + 1))
done >"$c/bbs/node1/DOOR.SYS"
cp "$c/keldrix/KELDRIX.CFG.example" "$c/bbs/keldrix/KELDRIX.CFG"

log=$(cd "$c" && wine 'C:\keldrix\keldrix-logon.exe' 'C:\bbs\node1\DOOR.SYS' 'C:\bbs\keldrix' \
  2>&1 </dev/null | tr -d '\r') || fail "keldrix-logon.exe failed: $log"
case $log in
  *': recorded') ;;
  *) fail "keldrix-logon.exe did not record the caller: $log" ;;
esac
[ "$(wc -c <"$c/bbs/keldrix/Keldrix.dat")" -eq 460 ] || fail "no history after keldrix-logon.exe"
[ ! -e "$c/bbs/keldrix/Door.Sys" ] || fail "keldrix-logon.exe left Door.Sys behind"

cp "$c/bbs/node1/DOOR.SYS" "$c/bbs/keldrix/Door.Sys"
out=$(cd "$c/bbs/keldrix" && wine 'C:\keldrix\keldrix.exe' </dev/null 2>&1) ||
  fail "keldrix.exe failed: $out"
[ -z "$out" ] || fail "keldrix.exe reported: $out"
scene=$(find "$c/bbs/keldrix" -maxdepth 1 -iname '*.rip' | head -1)
[ -n "$scene" ] && [ "$(wc -l <"$scene")" -eq 17 ] || fail "keldrix.exe wrote no scene"
record=$(dd if="$c/bbs/keldrix/Keldrix.dat" bs=46 skip=8 count=2 2>/dev/null)
[ "$record" = "Ann Caller          Springfield         38400 Ann Caller          Springfield         38400 " ] ||
  fail "the history does not hold the caller twice: $record"

# view ARGS...: keldrix-view.exe run in the shared folder; its output (both streams) in $out.
view() {
  status=0
  (cd "$c/bbs/keldrix" && wine 'C:\keldrix\keldrix-view.exe' "$@" </dev/null >"$c/view.out" 2>&1) ||
    status=$?
  out=$(tr -d '\r' <"$c/view.out")
  return $status
}
view history --json || fail "keldrix-view.exe history --json failed: $out"
[ "$(echo "$out" | grep -c '"name": "Ann Caller"')" -eq 2 ] ||
  fail "keldrix-view.exe history --json does not list the caller twice: $out"
view check || fail "keldrix-view.exe check found trouble in a good node: $out"
case $out in
  *"no hazards found"*) ;;
  *) fail "keldrix-view.exe check on a good node: $out" ;;
esac
printf 'Joe'"'"'s BBS\\\r\nKELDRIX.RIP\r\n' >"$c/bbs/keldrix/KELDRIX.CFG"
if view check; then fail "keldrix-view.exe check passed a BBS name ending in a backslash: $out"; fi
case $out in
  *"KELDRIX.CFG line 1: the BBS name ends in a backslash"*) ;;
  *) fail "keldrix-view.exe check does not name the trailing backslash: $out" ;;
esac
echo "the Windows zip: $(echo "$got" | wc -w) files; keldrix-logon.exe and keldrix.exe record callers from it, keldrix-view.exe lists and checks them"
