#!/usr/bin/env bash
# Sends N large conversions to the service at once, for several N, and
# reports how many ran (200) and how many were turned away (503, "server
# busy") and the service's peak resident memory. With the memory budget the
# peak stays near the budget however many arrive; each N starts a fresh
# service so that its peak is its own.
#
# Usage: bench/budget.sh [script MB] [shape]   (defaults 24 and many_args;
# shapes as in bench/make_script.py)
set -euo pipefail
cd "$(dirname "$0")/.."
mb=${1:-24}
shape=${2:-many_args}
source bench/common.sh

script="$work/big.js"
python3 bench/make_script.py "$shape" "$mb" > "$script"
body="{\"js_script_path\": \"$script\", \"use_ai\": false}"
port=18795

printf '%-6s %-6s %-6s %-14s %s\n' N ran busy "peak RSS MB" "wall s"
for n in 1 2 4 8 16; do
  start_service $port
  pid=${pids[-1]}
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/api/config" && break
    sleep 0.1
  done
  began=$(date +%s%N)
  for i in $(seq "$n"); do
    curl -s -o /dev/null -w '%{http_code}\n' -X POST --data "$body" \
      "http://127.0.0.1:$port/api/convert" > "$work/status.$i" &
  done
  wait $(jobs -p | grep -v "^$pid\$") 2>/dev/null || true
  ended=$(date +%s%N)
  ran=$(cat "$work"/status.* | grep -c '^200$' || true)
  busy=$(cat "$work"/status.* | grep -c '^503$' || true)
  peak=$(awk '/^VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status")
  ms=$(( (ended - began) / 1000000 ))
  printf '%-6s %-6s %-6s %-14s %d.%03d\n' "$n" "$ran" "$busy" "$peak" \
    $(( ms / 1000 )) $(( ms % 1000 ))
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$work"/status.*
done
