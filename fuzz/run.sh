#!/usr/bin/env bash
# Runs every fuzz target (or those named after the seconds) in turn for
# SECONDS seconds each, on a fresh copy of its seed corpus in fuzz/out/, so
# that new corpus entries and crash files never land in the source tree.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# Stops at the first target that finds a crash or a broken invariant; the
# input is kept in fuzz/out/<target>/ (crash-*, leak-*, timeout-*).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?build directory}
seconds=${2:?seconds per target}
shift 2
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(fuzz_json fuzz_arg_spec fuzz_reply fuzz_cli fuzz_static_path
           fuzz_convert fuzz_http_request fuzz_scans fuzz_package_check)
fi

summary=()
for target in "${targets[@]}"; do
  out="fuzz/out/$target"
  rm -rf "$out"
  mkdir -p "$out/corpus"
  cp fuzz/corpus/"$target"/* "$out/corpus/"
  echo "== $target: ${seconds}s"
  log="$out/fuzz.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build_dir/fuzz/$target" "$out/corpus" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$out/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $target failed (status $status); see $out/" >&2
    echo "fuzz: ${#summary[@]} passed, 1 failed"
    exit 1
  fi
  summary+=("$target: ${runs:-?} executions in ${seconds}s")
done
printf 'fuzz: %s\n' "${summary[@]}"
echo "fuzz: ${#summary[@]} passed, 0 failed"
