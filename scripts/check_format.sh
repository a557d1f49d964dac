#!/usr/bin/env bash
# Checks that clang-format (the layout of .clang-format) would leave every C
# and C++ file under src/, tests/, fuzz/ and bench/ as it is; lists the files
# it would change and fails when there is one. With --fix, formats them in
# place instead. CLANG_FORMAT names another binary; the layout is tuned for
# version 14, and other versions may lay out some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format not found (scripts/deps.sh installs it)" >&2
  exit 2
fi
version=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
[ "$version" = 14 ] || echo "note: $clang_format is version ${version:-unknown}, the layout is tuned for 14" >&2

files=$(find src tests fuzz bench -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' \) | sort)
jobs=$(nproc 2>/dev/null || echo 4)

if [ "$fix" -eq 1 ]; then
  printf '%s\n' $files | xargs -P "$jobs" -n 16 "$clang_format" -i --style=file
  exit 0
fi

# One file at a time so that each one it would change is named.
changed=$(printf '%s\n' $files | CLANG_FORMAT=$clang_format xargs -P "$jobs" -n 1 sh -c \
  '"$CLANG_FORMAT" --style=file "$1" | cmp -s - "$1" || echo "$1"' sh | sort)
if [ -n "$changed" ]; then
  echo "clang-format would change these files (scripts/check_format.sh --fix formats them):"
  printf '  %s\n' $changed
  exit 1
fi
