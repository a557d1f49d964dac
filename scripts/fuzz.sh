#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) when needed and runs one of them, or each
# in turn, for SECONDS on a scratch copy of its corpus in fuzz/corpus/, which
# stays as committed. Inputs that fail are kept in build-fuzz/findings/.
#   scripts/fuzz.sh interpreter|request|script_input|replay|page_message|all SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
targets=(interpreter request script_input replay page_message)
usage() {
  echo "usage: scripts/fuzz.sh interpreter|request|script_input|replay|page_message|all SECONDS" >&2
  exit 2
}
[ $# -eq 2 ] || usage
[[ "$2" =~ ^[0-9]+$ ]] || usage
if [ "$1" = all ]; then
  chosen=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $1 "* ]]; then
  chosen=("$1")
else
  usage
fi
seconds=$2

# The build's own packages, then the compiler and the fuzzer runtime.
scripts/deps.sh clang libclang-rt-14-dev

werror=OFF
if [ -n "${VEL_WERROR:-}" ] && [ "${VEL_WERROR}" != 0 ]; then werror=ON; fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEL_FUZZ=ON \
  -DVEL_TESTS=OFF -DVEL_WERROR=$werror >/dev/null
cmake --build "$build" -j"$(nproc)" --target vel fuzz

# The command keywords, from the program's own list, as the dictionary of the
# targets that read command lines.
dict=$build/commands.dict
"$build/vel" --help | awk '/^  [a-z][a-z][a-z] / { printf "\"%s \"\n", $1 }' >"$dict"
echo '"%%\x0A"' >>"$dict"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
scratch=
trap 'rm -rf "$scratch"' EXIT
for t in "${chosen[@]}"; do
  # The corpus copy, and the directory the target makes its files in (left
  # behind when it stops on a finding).
  scratch=$(mktemp -d /tmp/vel-fuzz-run-XXXXXX)
  mkdir "$scratch/corpus" "$scratch/tmp"
  cp -r "fuzz/corpus/$t/." "$scratch/corpus/"
  findings=$build/findings/$t
  mkdir -p "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  case $t in
    interpreter|replay) options+=(-dict="$dict" -max_len=4096) ;;
    script_input) options+=(-max_len=4096) ;;
    request) options+=(-max_len=16384) ;;
    page_message) options+=(-max_len=1100) ;;
  esac
  log=$build/fuzz-$t.log
  echo "== $t: $seconds s" >&2
  rc=0
  TMPDIR=$scratch/tmp "$build/fuzz/${t}_fuzz" "${options[@]}" "$scratch/corpus" >"$log" 2>&1 || rc=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  echo "$t: ${runs:-?} runs, ${speed:-?} per second, cov: ${cov:-?} ft: ${ft:-?}, corpus ${corp:-?} inputs"
  if [ $rc -ne 0 ]; then
    status=1
    echo "$t: the fuzzer stopped with status $rc; its log is $log, the input in $findings/" >&2
    grep -E '^==[0-9]+==ERROR|^SUMMARY|runtime error|^[a-z_]+_fuzz: ' "$log" | head -5 >&2 || true
  fi
  rm -rf "$scratch"
done
exit $status
