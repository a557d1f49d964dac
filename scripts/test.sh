#!/usr/bin/env bash
# Builds vel with its tests and runs every test (--sanitize: under
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/; --tsan:
# under ThreadSanitizer, in build-tsan/, then the large files of
# scripts/tsan_big_files.sh on every count of threads, against the plain
# build's pictures).
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser tests' npm packages, before the build looks for them: again
# only when the lock file is newer than what is installed.
if command -v npm >/dev/null &&
  { [ ! -d tests/browser/node_modules ] || [ tests/browser/package-lock.json -nt tests/browser/node_modules ]; }; then
  npm ci --prefix tests/browser --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
fi
scripts/build.sh "$@"
dir=build
[ "${1:-}" = "--sanitize" ] && dir=build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ "${1:-}" != "--tsan" ]; then
  ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
  exit
fi
# A report fails the test or the run it comes from (status 66), in the test
# binary and in every program a test starts.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
# Left out: the tests on an X server of their own, whose reports come from
# within SDL's X11, GLX and Mesa libraries, built without the sanitizer (locks
# taken in an order it cannot follow, a mutex of Mesa's software renderer seen
# as a race), and which, slowed by it, outlast their waits on two cores; and
# the stop with Ctrl-Z: the sanitizer runs the handler of a signal that comes
# during a read() only once the read returns, and the stop handler's
# SA_RESTART has the kernel go on with the read, so the program never stops.
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" \
  -E '^(XServer|WatchWindowE2E|FrontEndWindowE2E)\.|^TerminalSignalsE2E\.StopAndContinueGiveTheWaitingRequestItsModeBack$'
# The pictures of the large files are compared with the plain build's.
scripts/build.sh
scripts/tsan_big_files.sh build-tsan build
