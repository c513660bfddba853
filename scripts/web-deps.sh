#!/usr/bin/env bash
# Installs the page's libraries from npm (web/package.json, exact versions in
# web/package-lock.json) and copies the files the page imports into
# web/vendor/, from where the service serves them like the page's own files.
# web/node_modules/ and web/vendor/ are build output. A vendor file is
# rewritten only when its content changed, so its modification time (the
# service's Last-Modified) stays put across builds; files no longer listed
# are removed.
set -euo pipefail
cd "$(dirname "$0")/../web"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "web-deps: node and npm are needed to install the page's libraries;" >&2
  echo "  install them with scripts/install-deps.sh (as root), or from Debian: apt-get install nodejs npm" >&2
  exit 1
fi

# The lock file pins the packages; reinstall when it changed since the last install.
if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund --ignore-scripts
  touch node_modules
fi

# What the page imports: "<file under node_modules> <name in vendor/>".
# fflate's browser ES module is one file without imports.
files=(
  "fflate/esm/browser.js fflate.js"
  "fflate/LICENSE fflate.LICENSE"
  "diff/LICENSE diff/LICENSE"
)
# jsdiff's ES modules import each other by relative path: all of them go,
# keeping their folders.
while IFS= read -r module; do
  files+=("diff/libesm/$module diff/$module")
done < <(cd node_modules/diff/libesm 2>/dev/null && find . -name '*.js' -type f | sed 's|^\./||' | LC_ALL=C sort)

mkdir -p vendor
wanted=()
for entry in "${files[@]}"; do
  read -r from to <<<"$entry"
  src="node_modules/$from"
  if [[ ! -f "$src" ]]; then
    echo "web-deps: web/$src not found after npm ci; does web/package.json still name its package?" >&2
    exit 1
  fi
  mkdir -p "$(dirname "vendor/$to")"
  if ! cmp -s "$src" "vendor/$to"; then
    cp "$src" "vendor/$to.tmp"
    mv "vendor/$to.tmp" "vendor/$to"
  fi
  wanted+=("$to")
done

# Files no longer listed go, and then folders left empty.
while IFS= read -r -d '' file; do
  name=${file#vendor/}
  keep=0
  for w in "${wanted[@]}"; do
    [[ "$name" == "$w" ]] && keep=1 && break
  done
  [[ $keep -eq 1 ]] || rm -f -- "$file"
done < <(find vendor -mindepth 1 \( -type f -o -type l \) -print0)
find vendor -mindepth 1 -type d -empty -delete
