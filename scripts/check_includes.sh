#!/bin/sh
# Checks that every source file includes only the folders its own may use:
# dependencies point down, paper never includes the screen, and the screen
# never includes a view. "driver" alone is the driver's own folder (the
# decoder and the interfaces a workstation meets the rest through), not its
# subfolders. Prints each include that breaks a rule, and each folder the
# README's layout leaves out; fails when there is one.
set -eu
cd "$(dirname "$0")/.."

# folder: the folders it may include, itself always among them
rules='
base:            base
platform:        base platform
driver:          base platform driver driver/looks
driver/looks:    base driver/looks
driver/view:     base platform driver driver/view
driver/origins:  base driver driver/view driver/origins
driver/input:    base platform driver driver/looks driver/view driver/input
driver/raster:   base platform driver driver/looks driver/origins driver/raster
driver/vector:   base platform driver driver/looks driver/vector
vdi:             base vdi
core:            base platform vdi core commands sketch
commands:        base vdi core commands
sketch:          base platform vdi core sketch
cli:             base platform driver driver/looks driver/view driver/origins driver/input driver/raster driver/vector vdi core cli
'

# The folder a path under src/ counts as: driver's subfolders are folders of
# their own, view/'s window and terminal belong to the view.
folder_of() {
  case "$1" in
    driver/view/*) echo driver/view ;;
    driver/*/*) echo "$1" | cut -d/ -f1-2 ;;
    */*) echo "$1" | cut -d/ -f1 ;;
    *) echo . ;;
  esac
}

broken=0
for file in $(find src -name '*.hpp' -o -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort); do
  path=${file#src/}
  own=$(folder_of "$path")
  [ "$own" = . ] && continue  # main.cpp wires everything
  allowed=$(printf '%s\n' "$rules" | sed -n "s|^$own: *||p")
  if [ -z "$allowed" ]; then
    echo "$file: its folder $own has no rule in scripts/check_includes.sh"
    broken=1
    continue
  fi
  for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    case "$included" in */*) ;; *) continue ;; esac  # beside the file
    target=$(folder_of "$included")
    ok=0
    for a in $allowed; do [ "$a" = "$target" ] && ok=1; done
    if [ $ok = 0 ]; then
      echo "$file: includes $included, but $own may include only: $allowed"
      broken=1
    fi
  done
done

# The README's map names every folder, so that it stays true as folders come.
for dir in $(find src -mindepth 1 -type d | sort); do
  if ! sed -n '/^## Layout/,/^## /p' README.md | grep -q "^    $dir/ "; then
    echo "README.md: the Layout section does not name $dir/"
    broken=1
  fi
done
exit $broken
