#!/usr/bin/env bash
# Wall time and peak resident memory of one command-line conversion (no
# model, JSON to a file) for scripts of the same size in three shapes: an
# ordinary one (the bundled example repeated), one of distinct argument reads
# ("v<n>=args.a<n>;" lines) and a denser one ("args.a<n>;" lines). Every
# argument becomes a line in three documents and a name in the result, so
# the last two make far more output per megabyte of script. Each figure is
# the median of the runs; the last two columns compare per megabyte of
# script with the ordinary shape.
#
# Usage: bench/analysis_memory.sh [binary] [script MB] [runs]
#   defaults: build-bench/skill-convertor (make bench builds it), 31, 3
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build-bench/skill-convertor}
mb=${2:-31}
runs=${3:-3}
if [[ ! -x $bin ]]; then
  echo "no executable at $bin; build one first (make bench)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for shape in ordinary many_args dense; do
  python3 bench/make_script.py "$shape" "$mb" > "$work/$shape.js"
done

median() { sort -g | sed -n "$(((runs + 1) / 2))p"; }
megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }

printf '%-10s %9s %9s %8s %13s %9s %9s %7s %7s\n' shape "script MB" "output MB" \
  "wall s" "peak RSS MB" "s per MB" "RSS / MB" "time x" "RSS x"
base_time=""
base_rss=""
for shape in ordinary many_args dense; do
  script="$work/$shape.js"
  : > "$work/walls"
  : > "$work/peaks"
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" \
      "$bin" -js-script-path "$script" -no-ai > "$work/out.json"
    read -r wall peak < "$work/time"
    echo "$wall" >> "$work/walls"
    echo "$peak" >> "$work/peaks"
  done
  wall=$(median < "$work/walls")
  rss=$(median < "$work/peaks" | awk '{ printf "%.0f", $1 / 1024 }')
  in_mb=$(megabytes "$script")
  out_mb=$(megabytes "$work/out.json")
  time_per=$(awk -v w="$wall" -v m="$in_mb" 'BEGIN { printf "%.4f", w / m }')
  rss_per=$(awk -v r="$rss" -v m="$in_mb" 'BEGIN { printf "%.2f", r / m }')
  base_time=${base_time:-$time_per}
  base_rss=${base_rss:-$rss_per}
  printf '%-10s %9s %9s %8s %13s %9s %9s %7s %7s\n' "$shape" "$in_mb" \
    "$out_mb" "$wall" "$rss" "$time_per" "$rss_per" \
    "$(awk -v a="$time_per" -v b="$base_time" 'BEGIN { printf "%.1f", a / b }')" \
    "$(awk -v a="$rss_per" -v b="$base_rss" 'BEGIN { printf "%.1f", a / b }')"
done
