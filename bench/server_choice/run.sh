#!/bin/bash
# Builds the two servers, measures each with client.js and prints one markdown
# table. Each round starts each server afresh, in alternating order; the table
# gives the median of the rounds.
#   SERVER_CPUS=2,3 CLIENT_CPUS=4 ROUNDS=3 PORT=18790 bench/server_choice/run.sh
set -euo pipefail
cd "$(dirname "$0")"
server_cpus=${SERVER_CPUS:-2,3}
client_cpus=${CLIENT_CPUS:-4}
rounds=${ROUNDS:-3}
port=${PORT:-18790}
out=build/results

[ -d node_modules/ws ] || npm ci --no-audit --no-fund >/dev/null
rm -rf build
mkdir -p "$out"

# Compile time: one clean compile and link of each, on the servers' CPUs.
for server in lws beast; do
  start=$(date +%s.%N)
  taskset -c "$server_cpus" make -s "build/${server}_server"
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f\n", $2 - $1 }' >"$out/$server.compile"
done

pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; true' EXIT

measure() {
  local server=$1
  taskset -c "$server_cpus" "build/${server}_server" "$port" fixtures/delta.bin fixtures/key.bin >"$out/$server.stdout" &
  pid=$!
  for _ in $(seq 200); do
    grep -q listening "$out/$server.stdout" && break
    kill -0 "$pid" || { echo "${server}_server did not start" >&2; exit 1; }
    sleep 0.05
  done
  taskset -c "$client_cpus" node client.js "$port" "$pid" >>"$out/$server.jsonl"
  cp "/proc/$pid/maps" "$out/$server.maps"
  kill "$pid"
  wait "$pid" || true
  pid=
}

for round in $(seq "$rounds"); do
  if ((round % 2)); then order="lws beast"; else order="beast lws"; fi
  for server in $order; do measure "$server"; done
done

python3 table.py "$out" "$server_cpus" "$client_cpus"
