#!/usr/bin/env bash
# Runs the checks of .clang-tidy (the size of a function) over the sources
# under src/, with the compile commands of a build folder of its own,
# build-tidy/ (BUILD_DIR names another), configured here every time so that
# they name today's files; nothing is compiled there, and build/ is left as
# it is. One clang-tidy per file, JOBS at a time (nproc by default). Lists
# each function over the size, with its length; fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build-tidy}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
clang_tidy=${CLANG_TIDY:-clang-tidy}
if ! command -v "$clang_tidy" >/dev/null; then
  echo "$clang_tidy not found (scripts/deps.sh installs it)" >&2
  exit 2
fi
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

# The translation units under src/, as the build compiles them.
units=$(python3 - "$build/compile_commands.json" "$root/src/" <<'EOF'
import json, os, sys
entries = json.load(open(sys.argv[1]))
files = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
print("\n".join(sorted(f for f in files if f.startswith(sys.argv[2]))))
EOF
)

# The build's flags are GCC's: clang passes over the ones it does not know,
# and a warning of the compiler's own is no finding of this check.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' $units | CLANG_TIDY=$clang_tidy BUILD=$build xargs -P "$jobs" -n 1 sh -c \
  '"$CLANG_TIDY" --quiet -p "$BUILD" --extra-arg=-w --extra-arg=-Wno-error \
     --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-unused-command-line-argument "$1" 2>&1' sh \
  >"$log" || status=$?

# A finding is a warning and the note after it that gives the length; a
# header's is found once for every file that includes it.
found=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | awk -v root="$root/" '
  / warning: function .* exceeds recommended size/ {
    where = $1; sub(/:$/, "", where); sub(root, "", where)
    name = $0; sub(/.*function /, "", name); sub(/ exceeds.*/, "", name)
    next
  }
  where != "" && / note: [0-9]+ lines including/ {
    lines = $0; sub(/.* note: /, "", lines); sub(/ lines.*/, "", lines)
    print where ": " name ": " lines " lines"
    where = ""
  }' | sort -u)
errors=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': error: |^Error while processing' || true)

if [ -n "$errors" ]; then
  echo "clang-tidy could not read some files:"
  printf '%s\n' "$errors" | sort -u | sed 's/^/  /'
fi
if [ -n "$found" ]; then
  echo "functions over the size of .clang-tidy:"
  printf '%s\n' "$found" | sed 's/^/  /'
  exit 1
fi
[ -z "$errors" ] && [ "$status" -eq 0 ] || exit 2
