#!/bin/sh
# A developer's tool, not a stage of the test command: runs the test command as a sysop meets it
# on a brand-new minimal Debian 12, from a source archive without .git. As root, it makes that
# machine with debootstrap (variant minbase) in a directory of its own, from the Debian mirror of
# this machine's apt sources, unpacks `git archive HEAD` of this tree into /root/keldrix there,
# and runs the command in it as root, in a mount and PID namespace of its own (every process
# started there ends with it) with /proc, /sys, a /dev of its own and a tmpfs /tmp. It then
# reports the time the command took, the packages and the size of /usr before and after, the
# dpkg architectures added and what the command left behind. Everything is made inside DIR and
# removed at the end, unless --keep is given; nothing is mounted outside the namespace.
#   sh scripts/run-fresh-machine-test.sh [--keep] [--command COMMAND] [DIR]
#     COMMAND  what is run in the unpacked tree (default: sh scripts/run-tests.sh)
#     DIR      a directory that does not exist yet (default: build-fresh-machine in this tree)
# Only what is committed is tested (git archive HEAD).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
release=bookworm  # Debian 12

# The part run inside the namespaces: DIR and COMMAND are passed on by the environment.
if [ "${1:-}" = "--inside-namespace" ]; then
  dir=$KELDRIX_FRESH_DIR
  root=$dir/root
  report=$dir/report
  # say TEXT...: a line of the report.
  say() { echo "$*" >>"$report"; }
  # megabytes PATH: the space that PATH takes, in MB.
  megabytes() { du -sm "$1" 2>/dev/null | cut -f 1; }
  packages() { chroot "$root" dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii'; }
  echo "== debootstrap $release from $KELDRIX_FRESH_MIRROR into $root"
  debootstrap --variant=minbase "$release" "$root" "$KELDRIX_FRESH_MIRROR" \
    >"$dir/debootstrap.log" 2>&1 || { tail -30 "$dir/debootstrap.log"; exit 1; }
  # The apt sources and settings for reaching the mirror that this machine's apt has.
  printf '%s\n' "$KELDRIX_FRESH_SOURCES" >"$root/etc/apt/sources.list"
  printf '%s\n' "$KELDRIX_FRESH_APT_SETTINGS" >"$root/etc/apt/apt.conf.d/00this-machine"
  cp /etc/resolv.conf "$root/etc/resolv.conf"

  # The machine's root a mount point of its own, as a machine's root is (a mount namespace made
  # in there needs one), and its own /proc, /sys, /dev and /tmp.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=0755,size=16m tmpfs "$root/dev"
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    name=${node%%:*}
    numbers=${node#*:}
    mknod -m 0666 "$root/dev/$name" c "${numbers%:*}" "${numbers#*:}"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"

  mkdir "$root/root/keldrix"
  tar -xf "$dir/source.tar" -C "$root/root/keldrix"
  rm "$dir/source.tar"
  tree_before=$(megabytes "$root/root/keldrix")
  packages_before=$(packages)
  usr_before=$(megabytes "$root/usr")
  var_before=$(megabytes "$root/var")
  home_before=$(($(megabytes "$root/root") - tree_before))
  architectures_before=$(chroot "$root" dpkg --print-foreign-architectures | tr '\n' ' ')

  echo "== $KELDRIX_FRESH_COMMAND, in /root/keldrix, as root (its output: $dir/command.log)"
  started=$(date +%s)
  status=0
  chroot "$root" /usr/bin/env -i HOME=/root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/sh -c "cd /root/keldrix && $KELDRIX_FRESH_COMMAND" </dev/null >"$dir/command.log" 2>&1 ||
    status=$?
  seconds=$(($(date +%s) - started))

  say "$KELDRIX_FRESH_COMMAND on a fresh Debian 12 (debootstrap --variant=minbase), from git archive HEAD ($KELDRIX_FRESH_COMMIT):"
  say "  exit status $status after $((seconds / 60)) min $((seconds % 60)) s"
  say "  packages: $packages_before before, $(packages) after"
  say "  /usr: $usr_before MB before, $(megabytes "$root/usr") MB after"
  say "  /var: $var_before MB before, $(megabytes "$root/var") MB after"
  added=""
  for arch in $(chroot "$root" dpkg --print-foreign-architectures); do
    case " $architectures_before" in *" $arch "*) ;; *) added="$added $arch" ;; esac
  done
  say "  dpkg architectures added:${added:- none}"
  tree_after=$(megabytes "$root/root/keldrix")
  say "  the source tree: $tree_before MB unpacked, $tree_after MB after; what the command left there:"
  for entry in "$root"/root/keldrix/build* "$root"/root/keldrix/out; do
    if [ -e "$entry" ]; then
      printf '    %-24s %6s MB\n' "${entry##*/}" "$(megabytes "$entry")" >>"$report"
    fi
  done
  say "  left in /root beside the tree: $(($(megabytes "$root/root") - tree_after - home_before)) MB"
  say "  left in /tmp (a tmpfs, gone with the machine): $(megabytes "$root/tmp") MB"
  summary=$(awk '/^== summary/ {on = 1} on' "$dir/command.log")
  if [ -n "$summary" ]; then
    say "  the command's summary:"
    printf '%s\n' "$summary" | sed 's/^/    /' >>"$report"
  fi
  if [ "$status" -ne 0 ]; then
    say "  the end of its output:"
    tail -n 40 "$dir/command.log" | sed 's/^/    /' >>"$report"
  fi
  exit "$status"
fi

keep=""
command="sh scripts/run-tests.sh"
while [ "$#" -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --command)
      [ "$#" -ge 2 ] || { echo "--command needs a command" >&2; exit 2; }
      command=$2
      shift
      ;;
    -*) echo "usage: sh scripts/run-fresh-machine-test.sh [--keep] [--command COMMAND] [DIR]" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
[ "$#" -le 1 ] || { echo "usage: sh scripts/run-fresh-machine-test.sh [--keep] [--command COMMAND] [DIR]" >&2; exit 2; }
dir=${1:-$top/build-fresh-machine}
[ "$(id -u)" -eq 0 ] || { echo "run-fresh-machine-test: needs root (debootstrap, chroot, mounts)" >&2; exit 1; }
if [ -e "$dir" ]; then
  echo "run-fresh-machine-test: $dir is there already; remove it or name another directory" >&2
  exit 1
fi
sh "$here/ensure-packages.sh" --stage fresh-machine

# The entries of this machine's apt sources, one "URI SUITE COMPONENT..." line each: the
# one-line form (sources.list, *.list) and the deb822 form (*.sources), deb entries only.
entries=$(
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -e 's/#.*//' -e 's/\[[^]]*\]//' | awk '$1 == "deb" {$1 = ""; print}'
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] || continue
      # A comment line is no blank line: it does not end the entry.
      sed '/^[[:space:]]*#/d' "$file" | awk '
        function flush(   i, j, n, m, u, s) {
          if (types ~ /(^| )deb( |$)/ && enabled != "no") {
            n = split(uris, u, " "); m = split(suites, s, " ")
            for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], components
          }
          types = uris = suites = components = ""; enabled = "yes"
        }
        BEGIN { enabled = "yes" }
        /^[ \t]*$/ { flush(); next }
        { field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "") }
        field == "types" { types = $0 } field == "uris" { uris = $0 }
        field == "suites" { suites = $0 } field == "components" { components = $0 }
        field == "enabled" { enabled = tolower($0) }
        END { flush() }'
    done
  } | awk 'NF >= 3 {$1 = $1; print}'
)
mirror=$(printf '%s\n' "$entries" | awk -v release="$release" '$2 == release {print $1; exit}')
if [ -z "$mirror" ]; then
  echo "run-fresh-machine-test: no deb entry for $release in this machine's apt sources" >&2
  exit 1
fi
# The new machine gets this machine's entries of the release (with its updates and security
# suites), and the settings with which this machine's apt reaches them.
sources=$(printf '%s\n' "$entries" | awk -v release="$release" \
  '$2 == release || index($2, release "-") == 1 {print "deb", $0}')
apt_settings=$(apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true)
commit=$(git -C "$top" rev-parse --short HEAD)

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
marker=$dir/.made-by-run-fresh-machine-test
touch "$marker"
git -C "$top" archive --format=tar HEAD >"$dir/source.tar"

# remove_dir: DIR removed, but only when nothing is mounted under it (the mounts were made in a
# namespace of their own that has ended; this makes sure).
remove_dir() {
  if awk -v dir="$dir" 'index($5, dir "/") == 1 {found = 1} END {exit !found}' /proc/self/mountinfo; then
    echo "run-fresh-machine-test: something is still mounted under $dir; it is left as it is" >&2
    return
  fi
  [ -f "$marker" ] && rm -rf "$dir"
}
status=0
KELDRIX_FRESH_DIR=$dir KELDRIX_FRESH_MIRROR=$mirror KELDRIX_FRESH_SOURCES=$sources \
  KELDRIX_FRESH_APT_SETTINGS=$apt_settings KELDRIX_FRESH_COMMAND=$command \
  KELDRIX_FRESH_COMMIT=$commit \
  unshare --mount --propagation private --pid --fork sh "$0" --inside-namespace || status=$?
echo
[ -f "$dir/report" ] && cat "$dir/report"
if [ -n "$keep" ]; then
  echo "kept: $dir (the machine in root/, the command's output in command.log)"
else
  remove_dir
fi
exit "$status"
