#!/usr/bin/env bash
# Large command files drawn by the ThreadSanitizer build on every count of
# render threads and of PNG threads: each picture must have exactly the
# pixels the plain build draws, with nothing on standard error (a report
# ends the run with status 66).
#   scripts/tsan_big_files.sh [TSAN_BUILD_DIR [PLAIN_BUILD_DIR]]   (build-tsan, build)
# The files are bench/generate.py's mix of 100k and 1M primitives with upd,
# cle, and clo then ope, among their first three quarters. VEL_RENDER_THREADS
# sets the render threads (1 to 4); the PNG is compressed in as many stripes as
# the picture's size gives (1 to 8, one a thread up to the usable processors),
# so each count of stripes has a width of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
tsan=${1:-build-tsan}/vel
plain=${2:-build}/vel
export TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=1 exitcode=66"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)  # the processors this run may use

# N OUT: the mixed file, upd, cle or clo and ope after every 997th primitive.
generate() {
  python3 - "$1" "$2" <<'EOF'
import random, sys
sys.path.insert(0, "bench")
import generate
n, out = int(sys.argv[1]), sys.argv[2]
r = random.Random(7 + n)
with open(out, "w") as f:
    f.write("ope 1\n")
    for i in range(n):
        if r.random() < 0.25:
            f.write(r.choice(generate.ATTRIBUTES)(r) + "\n")
        f.write(generate.primitive(r) + "\n")
        if i < n - n // 4 and i % 997 == 996:
            f.write(r.choice(["upd", "upd", "cle", "clo\nope 1"]) + "\n")
    f.write("upd\n")
EOF
}

# The header, palette and inflated rows of a PNG: equal exactly when the
# pictures' pixels are (the writer filters no row).
pixels() {
  python3 - "$1" <<'EOF'
import hashlib, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, idat, keep = 8, b"", b""
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + n]
    if kind in (b"IHDR", b"PLTE"):
        keep += kind + body
    elif kind == b"IDAT":
        idat += body
    at += 12 + n
print(hashlib.sha256(keep + zlib.decompress(idat)).hexdigest())
EOF
}

# Width for this many PNG stripes at 768 rows: 48 KiB of packed rows a stripe.
width_for() { if [ "$1" -ge 8 ]; then echo 1024; else echo $((128 * $1 + 64)); fi; }

failed=0
# FILE LINES THREADS STRIPES PROFILE
run() {
  local file=$1 lines=$2 threads=$3 stripes=$4 profile=$5
  local size; size=$(width_for "$stripes")x768
  local ref="$work/plain-$lines-$size.png" out="$work/tsan.png" err="$work/err"
  if [ ! -f "$ref" ]; then
    "$plain" -d none -s "$size" -o "$ref" "$file" </dev/null >/dev/null
  fi
  local helpers=$((stripes < cores ? stripes : cores))
  local what="$lines lines at $size: $threads render threads, $stripes PNG stripes on $helpers threads"
  [ "$profile" = 1 ] && what+=", profiled"
  local start=$SECONDS status=0
  env VEL_RENDER_THREADS="$threads" VEL_PROFILE="$profile" \
    "$tsan" -d none -s "$size" -o "$out" "$file" </dev/null >/dev/null 2>"$err" || status=$?
  grep -v '^vel profile: ' "$err" >"$err.rest" || true
  if [ "$status" -ne 0 ] || [ -s "$err.rest" ]; then
    echo "FAILED: $what: status $status" >&2
    cat "$err.rest" >&2
    failed=1
  elif [ "$(pixels "$out")" != "$(pixels "$ref")" ]; then
    echo "FAILED: $what: the picture differs from the plain build's" >&2
    failed=1
  else
    echo "ok: $what ($((SECONDS - start)) s)"
  fi
}

generate 100000 "$work/100k.vel"
# Every count of render threads twice over, beside every count of stripes.
for stripes in 1 2 3 4 5 6 7 8; do
  run "$work/100k.vel" 100000 $(((stripes - 1) % 4 + 1)) "$stripes" $((stripes % 2))
done
generate 1000000 "$work/1m.vel"
for threads in 1 2 3 4; do
  run "$work/1m.vel" 1000000 "$threads" 8 $((threads % 2 == 0 ? 1 : 0))
done
exit $failed
