#!/bin/sh
# Checks the Windows zip as a sysop meets it: unpacked into a folder of a fresh wine prefix, it
# holds the programs and their texts and nothing else, and the texts name no document or file
# that the zip lacks and nothing that holds on Linux alone; keldrix.exe records the caller of
# the zip's example drop file with its example configuration (those of examples/node/, byte for
# byte); the commands of README-WINDOWS.txt's "Try it by hand" and "Starting the history afresh",
# run in cmd as printed, say what the guide prints and leave the files it says;
# keldrix-logon.exe run from there records a caller of a node in a shared folder set up with the
# example configuration, and keldrix.exe run there directly records the next one;
# keldrix-view.exe lists both and finds nothing wrong there, names what is wrong once the BBS
# name ends in a backslash, and has no scene command (status 2).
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
# columns (commands and examples aside), no Markdown left, no document, manual page or file that
# the zip lacks (a sysop on Windows has no source tree), and nothing that holds on Linux alone.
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
      grep -oiE 'source tree|docs[/\\][^ ]*|[A-Za-z0-9_./-]+\.md\b|README([^-]|$)|[a-z-]+\([18]\)|manual page' ||
      true)
    [ -z "$lacking" ] || fail "$text names documents the zip does not hold: $lacking"
    # Every file of the zip's own kinds that a text names must be in the zip.
    for named in $(tr -d '\r' <"$file" | grep -oE '[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*\.(txt|example|exe)\b' |
      sort -u); do
      case " $want" in *" $named "*) ;; *) fail "$text names $named, which the zip does not hold" ;; esac
    done
    linux=$(grep -n -E '\$[A-Z_]{2,}|SIG(HUP|TERM|INT|KILL|QUIT)|umask|chmod|chown|sudo|ulimit|0600|0660|flock|O_TMPFILE|O_NOFOLLOW|openat|fallocate|POSIX ACL|inode|FIFO|CDPATH|setsid|unix2dos|sed -i|EBUSY|\(EIO\)|/srv/|/usr/|/dev/|/tmp|door\.sys\) is left alone' \
      "$file" || true)
    [ -z "$linux" ] || fail "$text holds what is so on Linux only: $linux"
    ;;
  esac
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

# guide_section TITLE: the commands of README-WINDOWS.txt's section TITLE, each printed after a
# prompt of cmd ("C:\>", "C:\BBS\KELDRIX>"), run as printed in one batch file from C:\, but for
# Notepad, which a try may leave out. cmd echoes each command after its prompt: every prompt must
# be the one printed, and every line printed after a command must come, in order, in what that
# command wrote (a time at the start of a line is any time).
guide_section() {
  awk -v title="$1" '
    { sub(/\r$/, ""); line[NR] = $0 }
    END {
      for (i = 1; i < NR && !(line[i] == title && line[i + 1] ~ /^-+$/); i++) {}
      for (i += 2; i <= NR && !(line[i] !~ /^ / && line[i + 1] ~ /^[-=]+$/); i++) {
        if (line[i] ~ /^    /) print substr(line[i], 5)
      }
    }
  ' "$c/keldrix/README-WINDOWS.txt" >"$c/guide.txt"
  grep -q '^[A-Z]:\\[^>]*>' "$c/guide.txt" || fail "README-WINDOWS.txt has no commands under $1"
  grep '^[A-Z]:\\[^>]*>' "$c/guide.txt" | sed 's/^[^>]*>//' | grep -v '^notepad ' |
    sed 's/$/\r/' >"$c/guide.bat"
  (cd "$c" && wine cmd /c 'C:\guide.bat' </dev/null >"$c/guide.out" 2>&1) || true
  tr -d '\r' <"$c/guide.out" | sed 's/ $//' | grep -v '^$' >"$c/guide.got"
  awk -v title="$1" '
    function masked(line) { sub(/^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9:]*[-+][0-9][0-9]:[0-9][0-9] /, "TIME ", line); return line }
    NR == FNR { got[++n] = masked($0); next }
    /^[A-Z]:\\[^>]*>/ {
      if ($0 ~ /^[^>]*>notepad /) next
      while (at < n && got[++at] != $0) {}
      if (got[at] != $0) { print title ": cmd did not show " $0; bad = 1; exit }
      next
    }
    {
      want = masked($0)
      while (at < n && got[at + 1] !~ /^[A-Z]:\\[^>]*>/ && got[++at] != want) {}
      if (got[at] != want) { print title ": not as printed: " $0; bad = 1; exit }
    }
    END { exit bad }
  ' "$c/guide.got" "$c/guide.txt" >"$c/guide.diff" ||
    fail "$(cat "$c/guide.diff"); cmd wrote: $(cat "$c/guide.got")"
}

# The guide's try by hand, in a fresh C:\BBS\KELDRIX: the example caller recorded, the scene and
# both screens written, and the node found good.
guide_section "Try it by hand"
shared=$c/BBS/KELDRIX
[ "$(wc -c <"$shared/Keldrix.dat")" -eq 460 ] || fail "the try by hand left no history"
record=$(dd if="$shared/Keldrix.dat" bs=46 skip=9 count=1 2>/dev/null)
[ "$record" = "Marla Quinby        Tacoma, WA          14400 " ] ||
  fail "the try by hand did not record the example caller: $record"
for made in KELDRIX.RIP KELDRIX.ANS KELDRIX.ASC Keldrix.lck; do
  [ -f "$shared/$made" ] || fail "the try by hand made no $made"
done
# The history started afresh as printed: gone, the lock file kept, and the next call the first
# of a new history, below nine empty records.
guide_section "Starting the history afresh"
[ ! -e "$shared/Keldrix.dat" ] || fail "the guide's reset left Keldrix.dat"
[ -f "$shared/Keldrix.lck" ] || fail "the guide's reset removed Keldrix.lck"
out=$(cd "$c" && wine 'C:\keldrix\keldrix-logon.exe' 'C:\keldrix\DOOR.SYS.example' 'C:\BBS\KELDRIX' \
  2>&1 </dev/null | tr -d '\r') || fail "keldrix-logon.exe failed after the reset: $out"
[ "$(dd if="$shared/Keldrix.dat" bs=414 count=1 2>/dev/null | tr -d '\000' | wc -c)" -eq 0 ] &&
  [ "$(dd if="$shared/Keldrix.dat" bs=46 skip=9 count=1 2>/dev/null)" = "$record" ] ||
  fail "the call after the reset did not start a new history: $out"
rm -rf "$c/BBS" "$c/guide.txt" "$c/guide.bat" "$c/guide.out" "$c/guide.got" "$c/guide.diff"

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
# The picture is not drawn on Windows, as README-WINDOWS.txt says: scene is a usage of status 2.
status=0
view scene KELDRIX.RIP -o scene.png || status=$?
[ "$status" -eq 2 ] && [ ! -e "$c/bbs/keldrix/scene.png" ] ||
  fail "keldrix-view.exe scene did not end with status 2 and no picture: $status, $out"
echo "the Windows zip: $(echo "$got" | wc -w) files; the guide's try by hand and reset work as printed; keldrix-logon.exe and keldrix.exe record callers from it, keldrix-view.exe lists and checks them"
