#!/usr/bin/env bash
# While 64 conversions wait on a model that never answers, measures static
# files and /api/config with wrk. Goal: p99 under 50 ms for both.
#
# Usage: bench/mixed.sh [seconds-per-run]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
source bench/common.sh

port=18791
model_port=18792
start_service $port
bench/stall_model.py $model_port &
pids+=($!)
sleep 0.5

body='{"js_script_code": "return rows", "ai_config": {"base_url": "http://127.0.0.1:'$model_port'/v1", "api_key": "k-bench", "timeout": 120}}'
for _ in $(seq 64); do
  curl -s -o /dev/null --max-time 200 -X POST -d "$body" "http://127.0.0.1:$port/api/convert" &
  pids+=($!)
done
sleep 2
echo "conversions waiting on the model: $(ss -tn state established "( dport = :$model_port )" | tail -n +2 | wc -l)"

run() {
  echo "== $1"
  shift
  wrk --latency -t 2 -c 32 -d "${seconds}s" "$@" | grep -E 'Requests/sec|50%|99%'
}
run "static index.html while 64 conversions wait" "http://127.0.0.1:$port/"
run "GET /api/config while 64 conversions wait" "http://127.0.0.1:$port/api/config"
