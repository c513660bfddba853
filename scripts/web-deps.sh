#!/usr/bin/env bash
# Installs the page's libraries from npm (web/package.json, exact versions in
# web/package-lock.json) and bundles what the page imports into web/vendor/
# (scripts/web-bundle.mjs), from where the service serves them like the
# page's own files. web/node_modules/ and web/vendor/ are build output. A
# vendor file is rewritten only when its content changed, so its modification
# time (the service's Last-Modified) stays put across builds; files no longer
# made are removed.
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

# Every library is bundled and minified into one file per entry in
# web/bundles/, with the licences of all of them in vendor/LICENSES.txt.
mkdir -p vendor
bundled=$(node ../scripts/web-bundle.mjs)
wanted=()
while IFS= read -r name; do
  wanted+=("$name")
done <<<"$bundled"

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
