# Sourced by the scripts that run the Windows programs under wine: a throwaway prefix made under
# TMPDIR as $wine_prefix_name-XXXXXX, with no display and no prompts for Mono or Gecko, and its
# server kept running until the script ends (without it every wine waits for the last one's
# server to go). On exit the server is stopped, the prefix removed, and then
# wine_prefix_extra_cleanup is run: a script that leaves more behind redefines it. With
# wine_prefix_arch=win32 the prefix is a 32-bit Windows, as 32-bit Windows 10 is.
#   wine_prefix_name=keldrix-wine
#   . "$top/scripts/wine-prefix.sh"
wine_prefix_extra_cleanup() { :; }
wine_prefix_cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wine_prefix_extra_cleanup
}
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/$wine_prefix_name-XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine spells a Windows name as a Linux one in the locale's character set: in the POSIX locale of
# a fresh machine a name beyond ASCII cannot be made at all. UTF-8 then, whatever the
# caller's locale, as on the machines the tests were written on.
export LC_ALL=C.UTF-8
if [ -n "${wine_prefix_arch:-}" ]; then
  export WINEARCH="$wine_prefix_arch"
fi
unset DISPLAY WAYLAND_DISPLAY
trap wine_prefix_cleanup EXIT
trap 'exit 1' INT TERM HUP
wineserver -p
wine wineboot --init </dev/null >/dev/null 2>&1
