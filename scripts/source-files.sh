#!/bin/sh
# Lists the files of the source tree, one a line, relative to its top and sorted: every file but
# Git's own (.git) and those of the directories that .gitignore leaves out, the build trees and
# packages that the scripts make (/build*/, /out/). In a clean checkout, and in a source archive
# unpacked (which has no .git), the list is that of the tracked files; no Git is needed.
#   sh scripts/source-files.sh [TOP]    (TOP: the tree to list, by default this checkout)
set -eu
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
[ -f .gitignore ] || { echo "source-files: no .gitignore in $top" >&2; exit 2; }
# Each line of .gitignore, a directory at the top (/NAME/, NAME may end in *), becomes a
# -path test of find for directories; any other kind of line is refused, so that the list never
# silently takes in what Git leaves out.
set -- -false
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    "" | "#"*) continue ;;
    /*/)
      name=${line#/}
      name=${name%/}
      case $name in
        */* | *[![:alnum:]._*-]*)
          echo "source-files: .gitignore line not understood: $line" >&2
          exit 2
          ;;
      esac
      set -- "$@" -o -path "./$name"
      ;;
    *)
      echo "source-files: .gitignore line not understood: $line" >&2
      exit 2
      ;;
  esac
done <.gitignore
find . \( -path ./.git -o -type d \( "$@" \) \) -prune -o \( -type f -o -type l \) -print | sed 's|^\./||' | LC_ALL=C sort
