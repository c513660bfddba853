#!/usr/bin/env bash
# Runs 50,000 conversions (4 KB script, no model) through the service and
# reports its resident memory after a 5,000-conversion warm-up and at the
# end. Goal: no growth beyond 10 MB after warm-up.
#
# Usage: bench/soak.sh [conversions]   (default 50000)
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-50000}
warmup=5000
source bench/common.sh

port=18793
head -c 4096 examples/product-list.js > "$work/script.js"
python3 - "$work/script.js" > "$work/body.json" <<'PY'
import json, sys
print(json.dumps({"js_script_code": open(sys.argv[1]).read(), "use_ai": False}))
PY
start_service $port
pid=${pids[-1]}
sleep 0.5

cat > "$work/post.lua" <<LUA
wrk.method = "POST"
local f = io.open("$work/body.json", "rb")
wrk.body = f:read("*a")
f:close()
LUA

rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
count=0
drive() {  # $1: at least this many more conversions, in 5-second wrk runs
  local goal=$(( count + $1 ))
  while (( count < goal )); do
    n=$(wrk -t 2 -c 4 -d 5s -s "$work/post.lua" "http://127.0.0.1:$port/api/convert" \
        | awk '/requests in/ {print $1}')
    count=$(( count + n ))
  done
}
echo "start: $(rss) kB"
drive $warmup
after_warmup=$(rss)
echo "after $count conversions: $after_warmup kB"
drive $(( total - warmup ))
final=$(rss)
echo "after $count conversions: $final kB (growth after warm-up: $(( final - after_warmup )) kB)"
