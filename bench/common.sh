# Shared set-up of the load scripts, sourced from the repository root:
# builds the Release binary, makes a work folder removed on exit, and stops
# every process listed in `pids` on exit.
scripts/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSKILL_BUILD_BENCH=ON -DSKILL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 --target skill-convertor >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_service PORT: the service in the work folder, with web/ and its own HOME.
start_service() {
  [[ -d "$work/web" ]] || cp -r web "$work/web"
  (cd "$work" && HOME="$work" exec "$OLDPWD/build-bench/skill-convertor" -serve -port "$1" -skill-root "$work/skills" >/dev/null) &
  pids+=($!)
}
