#!/usr/bin/env bash
# Builds vel and runs the bundled example; the picture lands in vel.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
build/vel examples/demo.vel </dev/null
echo
echo "picture written to ${VEL_OUTPUT:-vel.png}"
