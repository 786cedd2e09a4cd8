#!/bin/sh
# A developer's tool, not a stage of the test command: follows the README's quick start as a
# sysop does, command by command as it is printed, on a machine that has a BBS's user `bbs` and
# its display directory /srv/bbs/display, and checks what the sysop should then see: the first
# call recorded, its log line, the scene and screens, and check's word. It installs into
# /usr/local and makes /srv/bbs/keldrix, so run it on a machine of its own, as root, e.g.
#   sh scripts/run-fresh-machine-test.sh --command 'sh scripts/run-quick-start.sh'
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ "$(id -u)" -eq 0 ] || { echo "run-quick-start: run it as root" >&2; exit 2; }
# A sysop answers apt-get's question; here nobody is there to.
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90keldrix-quick-start
command -v sudo >/dev/null 2>&1 || {
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q sudo >/dev/null
}
# The board: its user and its display directory, as the quick start takes them to be.
id bbs >/dev/null 2>&1 || useradd --system --create-home bbs
install -d -o bbs -g bbs -m 2775 /srv/bbs/display

# The indented lines of the section "## Quick start", but for the event line, which is the
# BBS's to run.
awk '/^## Quick start/ {on = 1; next} on && /^## / {exit}
  on && /^    / {print substr($0, 5)}' README.md | grep -v 'NODE-DROP-FILE' >/tmp/quick-start.$$
echo "== the README's quick start:"
cat /tmp/quick-start.$$
sh -ex /tmp/quick-start.$$ >/tmp/quick-start.$$.log 2>&1 || status=$?
rm -f /tmp/quick-start.$$
if [ "${status:-0}" -ne 0 ]; then
  tail -40 /tmp/quick-start.$$.log
  echo "run-quick-start: the quick start failed as printed (status $status)" >&2
  exit 1
fi
tail -5 /tmp/quick-start.$$.log
fail() {
  echo "run-quick-start: $*" >&2
  exit 1
}
[ -s /srv/bbs/display/LASTTEN.RIP ] || fail "no scene at /srv/bbs/display/LASTTEN.RIP"
[ -s /srv/bbs/display/LASTTEN.ANS ] && [ -s /srv/bbs/display/LASTTEN.ASC ] ||
  fail "no screens beside the scene"
[ "$(wc -c </srv/bbs/keldrix/Keldrix.dat)" -eq 460 ] || fail "no history of ten records"
grep -q 'keldrix-logon: "/srv/bbs/keldrix" ".*DOOR.SYS.example": recorded; screens' \
  /tmp/quick-start.$$.log || fail "the first call's log line does not say recorded"
grep -q 'keldrix-view: no problems found' /tmp/quick-start.$$.log ||
  fail "check did not give the node the all-clear"
rm -f /tmp/quick-start.$$.log
echo "run-quick-start: the quick start works as printed"
