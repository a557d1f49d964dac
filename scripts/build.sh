#!/usr/bin/env bash
# Configures and builds vel into build/ (build-asan/ with --sanitize, build-tsan/
# with --tsan: ThreadSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build
# CI sets VEL_WERROR=1: a warning fails the build there.
werror=OFF
if [ -n "${VEL_WERROR:-}" ] && [ "${VEL_WERROR}" != 0 ]; then werror=ON; fi
flags=(-DCMAKE_BUILD_TYPE=Release -DVEL_WERROR=$werror)
case "${1:-}" in
  --sanitize)
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEL_WERROR=$werror -DVEL_SANITIZE=ON) ;;
  --tsan)
    dir=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEL_WERROR=$werror -DVEL_TSAN=ON) ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
