#!/usr/bin/env bash
# Builds the program (not its tests) and runs the bundled example; the picture
# lands in vel.png. With a display the window stays up until a key or a click
# in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# A build folder already set up is built as it is, tests or not.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# The program's target brings the window module with it. Only what the build
# says beyond its progress is shown, so a warning would be seen.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
cmake --build build --target vel -j"$(nproc)" >"$log" 2>&1 || status=$?
grep -vE '^\[ *[0-9]+(%|/[0-9]+)\]|^g?make(\[[0-9]+\])?: |^(Consolidate|Scanning|Built target)' "$log" || true
[ "$status" -eq 0 ] || exit "$status"

# A window is shown when there is a display, the build has the window module
# and VEL_DISPLAY asks for no other view.
window=0
case "${VEL_DISPLAY:-auto}" in
  auto | window) [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -f build/vel-window.so ] && window=1 ;;
esac
if [ "$window" = 1 ]; then
  echo "press a key or click in the window to end"
  # After the demo, one locator request at the prompt: a key or a click in
  # the window answers it, and the end of the input ends the program.
  echo inl | build/vel examples/demo.vel >/dev/null
else
  build/vel examples/demo.vel </dev/null
  echo
fi
echo "picture written to ${VEL_OUTPUT:-vel.png}"
