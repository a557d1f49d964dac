#!/usr/bin/env bash
# The rendering benchmark: builds the program (Release) and the cairo peer,
# and runs bench.py, which generates mixed command files of 0, 1k, 100k and 1M
# primitives, runs build/vel on them headless to the PNG and draws them with
# Pillow, plotutils' plot and cairo too, interleaved, on a many-core set of
# processors and on one of them alone; then the floor under drawing lines and
# polygons (bench/limits/span_floor.cpp) on that one.
#   bench/run.sh                        all four sizes, every processor
#   bench/run.sh --cpus 0-5             the many-core table on processors 0 to 5
#   bench/run.sh --sizes 0,1000,100000  a quicker run
# The peers need python3-pil, plotutils and libcairo2-dev (Debian): installed
# here when run as root, else named; a peer that is missing is left out, and
# --no-peers leaves them all out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peers=(python3-pil plotutils libcairo2-dev)
if [[ " $* " != *" --no-peers "* ]]; then
  missing=()
  for p in "${peers[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
      echo "installing: ${missing[*]}" >&2
      export DEBIAN_FRONTEND=noninteractive
      apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; } ||
        echo "could not install them: the peers that need them are left out" >&2
    else
      echo "the peers that need them are left out; install with: sudo apt-get install ${missing[*]}" >&2
    fi
  fi
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$root/build" --target vel vel_span_floor -j "$(nproc)" > /dev/null
mkdir -p "$root/build/bench"
rm -f "$root/build/bench/cairo_draw"
if pkg-config --exists cairo 2>/dev/null; then
  # shellcheck disable=SC2046  # pkg-config's flags are words
  cc -O2 -o "$root/build/bench/cairo_draw" "$root/bench/cairo_draw.c" $(pkg-config --cflags --libs cairo) -lm
fi
# Debian's python3, where python3-pil lives, whatever python3 comes first in PATH.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" "$root/bench/bench.py" "$@"
