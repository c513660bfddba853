#!/usr/bin/env bash
# Runs the browser tests in tests/e2e against build/skill-convertor with
# Debian's Chromium, installing the browser, Node.js and the npm packages
# when missing. Screenshots go to build/e2e-output. BUILD_DIR names another
# build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh e2e

build="${BUILD_DIR:-build}"
[[ "$build" == /* ]] || build="$root/$build"
binary="$build/skill-convertor"
if [[ ! -x "$binary" ]]; then
  echo "run-e2e: $binary not found; run 'make build' first" >&2
  exit 1
fi

cd tests/e2e
# The lock file pins the packages; reinstall when it changed since the last install.
if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
  touch node_modules
fi

mkdir -p "$build/e2e-output"
SKILL_BINARY="$binary" E2E_OUTPUT="$build/e2e-output" node --test
