#!/bin/sh
# Checks the Windows zip as a sysop meets it: unpacked into a folder of a fresh wine prefix, it
# holds the programs and their texts and nothing else; keldrix.exe records the caller of the
# zip's example drop file with its example configuration (those of examples/node/, byte for
# byte); keldrix-logon.exe run from there records a caller of a node in a shared folder set up
# with the example configuration, and
# keldrix.exe run there directly records the next one; keldrix-view.exe lists both and finds
# nothing wrong there, and names what is wrong once the BBS name ends in a backslash.
# With --32 the zip is for 32-bit Windows, and the prefix is a 32-bit one.
#   sh scripts/check-windows-zip.sh [--32] KELDRIX.ZIP
set -eu
format=pei-x86-64
if [ "${1:-}" = "--32" ]; then
  format=pei-i386
  wine_prefix_arch=win32
  shift
fi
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
want="COPYING.txt DOOR.SYS.example FORMATS.txt KELDRIX-LOGON.txt KELDRIX.CFG.example \
README-WINDOWS.txt keldrix-logon.exe keldrix-view.exe keldrix.exe "
[ "$got" = "$want" ] || fail "holds $got, not $want"
# The texts are for Notepad and `type`: ASCII, every line ended by CR LF, lines of at most 76
# columns (commands and examples aside), no Markdown left, no name of a file the zip lacks, and
# no instruction for Linux in the guides.
cr=$(printf '\r')
for text in COPYING.txt FORMATS.txt KELDRIX-LOGON.txt README-WINDOWS.txt KELDRIX.CFG.example \
  DOOR.SYS.example; do
  file=$c/keldrix/$text
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$file" && fail "$text holds bytes beyond ASCII"
  [ "$(grep -c "$cr\$" "$file")" -eq "$(wc -l <"$file")" ] || fail "$text has lines not ended by CR LF"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end in CR LF"
  case $text in FORMATS.txt | KELDRIX-LOGON.txt | README-WINDOWS.txt)
    long=$(tr -d '\r' <"$file" | awk 'length > 76 && !/^    /')
    [ -z "$long" ] || fail "$text has lines longer than 76 columns: $long"
    markdown=$(grep -n -e '`' -e '](' -e '^|' "$file" || true)
    [ -z "$markdown" ] || fail "$text holds Markdown: $markdown"
    lacking=$(tr -d '\r' <"$file" | tr '\n' ' ' | tr -s ' ' |
      grep -oE '[A-Za-z_./-]+\.md( of the source tree)?' | grep -v ' of the source tree$' || true)
    [ -z "$lacking" ] || fail "$text names documents the zip does not hold: $lacking"
    ;;
  esac
done
for text in README-WINDOWS.txt KELDRIX-LOGON.txt; do
  linux=$(grep -n -E '\$[A-Z_]{2,}|SIG(HUP|TERM|INT|KILL|QUIT)|umask|chmod|0600|0660|flock|O_TMPFILE|/srv/|/usr/|is left alone' \
    "$c/keldrix/$text" || true)
  [ -z "$linux" ] || fail "$text holds what is so on Linux only: $linux"
done

# The examples are those of the source tree's example node, byte for byte.
examples=$(cd "$(dirname "$0")/../examples/node" && pwd)
cmp -s "$c/keldrix/DOOR.SYS.example" "$examples/DOOR.SYS" ||
  fail "DOOR.SYS.example is not examples/node/DOOR.SYS"
cmp -s "$c/keldrix/KELDRIX.CFG.example" "$examples/KELDRIX.CFG" ||
  fail "KELDRIX.CFG.example is not examples/node/KELDRIX.CFG"

# Each program carries a manifest (resource type 24) that asks for long paths, and version
# information (type 16), which the Details tab of its properties shows.
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v i686-w64-mingw32-objdump) ||
  fail "no MinGW-w64 objdump to look into the programs"
for exe in keldrix.exe keldrix-logon.exe keldrix-view.exe; do
  "$objdump" -f "$c/keldrix/$exe" | grep -q "file format $format" || fail "$exe is not $format"
  types=$("$objdump" -p "$c/keldrix/$exe" | awk '/Type Table/ {t = 1; next} t && /^0[0-9a-f]+   Entry: ID:/ {print $4}' | tr '\n' ' ')
  [ "$types" = "0x000010, 0x000018, " ] || fail "$exe has resources of types $types, not a version and a manifest"
  grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    "$c/keldrix/$exe" || fail "$exe's manifest does not ask for long paths"
  # The original file name in the version information, as UTF-16.
  printf '%s' "$exe" | iconv -f ASCII -t UTF-16LE | grep -qaF -f - "$c/keldrix/$exe" 2>/dev/null ||
    fail "$exe's version information does not name it"
done

# The examples tried as a sysop tries them: copied as KELDRIX.CFG and Door.Sys into a folder of
# their own, where keldrix.exe records the example caller.
mkdir -p "$c/example"
cp "$c/keldrix/KELDRIX.CFG.example" "$c/example/KELDRIX.CFG"
cp "$c/keldrix/DOOR.SYS.example" "$c/example/Door.Sys"
out=$(cd "$c/example" && wine 'C:\keldrix\keldrix.exe' </dev/null 2>&1) ||
  fail "keldrix.exe failed on the example files: $out"
[ -z "$out" ] || fail "keldrix.exe reported on the example files: $out"
record=$(dd if="$c/example/Keldrix.dat" bs=46 skip=9 count=1 2>/dev/null)
[ "$record" = "Marla Quinby        Tacoma, WA          14400 " ] ||
  fail "keldrix.exe did not record the example caller: $record"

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
  *"no problems found"*) ;;
  *) fail "keldrix-view.exe check on a good node: $out" ;;
esac
printf 'Joe'"'"'s BBS\\\r\nKELDRIX.RIP\r\n' >"$c/bbs/keldrix/KELDRIX.CFG"
if view check; then fail "keldrix-view.exe check passed a BBS name ending in a backslash: $out"; fi
case $out in
  *"KELDRIX.CFG line 1: the BBS name ends in a backslash"*) ;;
  *) fail "keldrix-view.exe check does not name the trailing backslash: $out" ;;
esac
echo "the Windows zip: $(echo "$got" | wc -w) files; keldrix-logon.exe and keldrix.exe record callers from it, keldrix-view.exe lists and checks them"
