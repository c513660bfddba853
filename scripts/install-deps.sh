#!/usr/bin/env bash
# Installs the Debian packages this project builds and tests with.
# Idempotent: only missing packages are installed; when everything is present
# it returns at once. Without root it prints the apt-get command to run.
set -euo pipefail

# The build (yaml-cpp reads SKILL.md front matter in -check) and the tests
# (libgtest-dev); ca-certificates lets a model request over HTTPS verify the
# server on a minimal machine.
packages=(
  cmake g++ make pkg-config ca-certificates
  nlohmann-json3-dev libre2-dev libutf8proc-dev libtomlplusplus-dev
  libyaml-cpp-dev libcurl4-openssl-dev node-llhttp rapidjson-dev
  libgtest-dev
)
# Node.js and npm install the page's libraries (scripts/web-deps.sh), each
# only when missing: Node.js may come from elsewhere, with npm inside it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
# Extra groups, asked for by name: "bench" adds Google Benchmark and the
# tools the benchmark notes use; "e2e" adds the browser the end-to-end
# tests run on, when missing, and a small Chinese font so that screenshots
# show the page's text.
for group in "$@"; do
  case "$group" in
    bench) packages+=(libbenchmark-dev hyperfine time wrk nginx-light curl) ;;
    # "package": what CPack's Debian generator calls to derive Depends.
    package) packages+=(dpkg-dev file) ;;
    # "fuzz": clang 14 and its runtime libraries (libFuzzer, ASan, UBSan).
    fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    # "format": the clang-format that make format-check runs.
    format) packages+=(clang-format-14) ;;
    e2e)
      [[ -x /usr/bin/chromium ]] || packages+=(chromium)
      packages+=(fonts-wqy-microhei)
      ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing packages; run as root:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have empty package lists: refresh them when a package
# cannot be found, then install.
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
  apt-get update -q
fi
apt-get install -y -q --no-install-recommends "${missing[@]}"
