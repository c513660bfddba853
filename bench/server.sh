#!/usr/bin/env bash
# Drives the running service with wrk on loopback: a static file,
# /api/config and /api/convert (a 4 KB script, no model), then the same
# static file from nginx for comparison. Prints wrk's figures.
#
# Usage: bench/server.sh [seconds-per-run]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
source bench/common.sh

head -c 4096 examples/product-list.js > "$work/script.js"
port=18787
nginx_port=18788
start_service $port

# The convert request: the 4 KB script as JSON, AI off, nothing written.
python3 - "$work/script.js" > "$work/body.json" <<'PY'
import json, sys
print(json.dumps({"js_script_code": open(sys.argv[1]).read(), "use_ai": False}))
PY
cat > "$work/post.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local f = io.open("$work/body.json", "rb")
wrk.body = f:read("*a")
f:close()
LUA

cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log /dev/null;
pid $work/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  server { listen 127.0.0.1:$nginx_port; root $work/web; }
}
CONF
nginx -c "$work/nginx.conf" &
pids+=($!)
sleep 0.5

run() {
  echo "== $1"
  shift
  wrk --latency -t 2 -c 32 -d "${seconds}s" "$@" | grep -E 'Requests/sec|Latency|50%|99%'
}
run "static index.html (skill-convertor)" "http://127.0.0.1:$port/"
run "static index.html (nginx, 1 worker)" "http://127.0.0.1:$nginx_port/"
run "GET /api/config" "http://127.0.0.1:$port/api/config"
run "POST /api/convert, 4 KB script, no AI" -s "$work/post.lua" "http://127.0.0.1:$port/api/convert"
