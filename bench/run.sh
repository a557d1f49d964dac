#!/usr/bin/env bash
# The rendering benchmark: builds the program (Release) and runs bench.py,
# which generates mixed command files of 0, 1k, 100k and 1M primitives, runs
# build/vel on them headless to the PNG and draws them with Pillow and with
# plotutils' plot too, interleaved.
#   bench/run.sh                        all four sizes
#   bench/run.sh --sizes 0,1000,100000  a quicker run
# Needs python3-pil and plotutils (Debian) for the peers; --no-peers skips them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$root/build" --target vel -j "$(nproc)" > /dev/null
# Debian's python3, where python3-pil lives, whatever python3 comes first in PATH.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" "$root/bench/bench.py" "$@"
