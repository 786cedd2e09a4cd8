#!/bin/sh
# Fails when a C or C++ file of the source tree (scripts/source-files.sh) is not as clang-format
# formats it with the repository's .clang-format, and names each such file. Debian's
# clang-format (the stage "format" of scripts/packages.list) is the one that decides.
#   sh scripts/check-format.sh [TOP]    (TOP: the tree to check, by default this checkout)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=${1:-$(cd "$here/.." && pwd)}
sh "$here/ensure-packages.sh" --stage format
cd "$top"
[ -f .clang-format ] || { echo "check-format: no .clang-format in $top" >&2; exit 2; }
checked=0
differ=0
# The file names hold no blanks (scripts/source-files.sh lists them one a line).
for file in $(sh "$here/source-files.sh" "$top" | grep -E '\.(c|cc|cpp|cxx|h|hh|hpp)$'); do
  checked=$((checked + 1))
  if ! output=$(clang-format --dry-run -Werror "$file" 2>&1); then
    case $output in
      *"code should be clang-formatted"*) echo "not formatted: $file" ;;
      *) echo "clang-format failed on $file: $output" >&2; exit 2 ;;
    esac
    differ=$((differ + 1))
  fi
done
[ "$checked" -gt 0 ] || { echo "check-format: no C or C++ file in $top" >&2; exit 2; }
if [ "$differ" -gt 0 ]; then
  echo "$differ of $checked C and C++ files are not formatted (clang-format -i FILE formats one)" >&2
  exit 1
fi
echo "all $checked C and C++ files are formatted"
