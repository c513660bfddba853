#!/usr/bin/env bash
# One large conversion end to end, through the command line and through the
# service: the same ordinary script (bench/make_script.py), no model,
# nothing written. The command line reads the script file and prints the
# JSON result; the service gets the script inside the request body (as the
# web page's JSON.stringify writes it) and answers the same result. Prints
# the median wall time of each over RUNS runs; the difference is about
# what the service adds: reading and decoding the body, and sending the
# answer over loopback.
#
# Usage: bench/convert_e2e.sh [binary] [script MB] [runs]
#   (defaults: build-bench/skill-convertor, 28, 5; the body must stay under
#   the service's 32 MiB limit)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build-bench/skill-convertor}")
mb=${2:-28}
runs=${3:-5}

work=$(mktemp -d)
service=
cleanup() {
  [[ -n "$service" ]] && kill "$service" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 bench/make_script.py ordinary "$mb" > "$work/script.js"
python3 - "$work/script.js" > "$work/body.json" <<'PY'
import json, sys
code = open(sys.argv[1], encoding="utf-8").read()
print(json.dumps({"js_script_code": code, "skill_name": "bench",
                  "preferred_mode": "compact", "use_ai": False,
                  "write": False}, ensure_ascii=False, separators=(",", ":")))
PY
echo "script $(stat -c %s "$work/script.js") bytes, body $(stat -c %s "$work/body.json") bytes"

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

for _ in $(seq "$runs"); do
  began=$(date +%s%N)
  (cd "$work" && HOME="$work" "$binary" -js-script-path script.js \
    -skill-name bench -skill-root "$work/skills" -no-ai > cli.json)
  echo $(( ($(date +%s%N) - began) / 1000000 ))
done | median | sed 's/^/command line, ms: /'

port=18796
(cd "$work" && HOME="$work" exec "$binary" -serve -port "$port" \
  -skill-root "$work/skills" > /dev/null) &
service=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/api/config" && break
  sleep 0.1
done
for _ in $(seq "$runs"); do
  curl -s -o "$work/http.json" -w '%{http_code} %{time_total}\n' \
    -H 'Content-Type: application/json' --data-binary @"$work/body.json" \
    "http://127.0.0.1:$port/api/convert" > "$work/status"
  read -r code seconds < "$work/status"
  [[ "$code" == 200 ]] || { echo "service answered $code" >&2; exit 1; }
  awk -v s="$seconds" 'BEGIN {printf "%d\n", s * 1000}'
done | median | sed 's/^/service, ms: /'
# The command line ends its output with a line feed; the reply does not.
if cmp -s "$work/cli.json" <(cat "$work/http.json"; echo); then
  echo "same result"
else
  echo "results differ: $(stat -c %s "$work/cli.json") vs $(stat -c %s "$work/http.json") bytes"
fi
