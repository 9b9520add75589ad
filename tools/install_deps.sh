#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the server need.
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache make pkg-config git clang-format clang lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libssl-dev libsqlite3-dev libpq-dev postgresql
  nlohmann-json3-dev libpugixml-dev libcurl4-openssl-dev
  libcairo2-dev libpango1.0-dev libjpeg-dev fonts-noto-core libqrencode-dev libsodium-dev
  poppler-utils zbar-tools chromium nodejs npm python3-aiosmtpd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node and npm may come from outside Debian's packages; a working command is enough.
filtered=()
for p in "${missing[@]}"; do
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  filtered+=("$p")
done

if ((${#filtered[@]})); then
  echo "Installing: ${filtered[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "Missing packages and neither root nor sudo: ${filtered[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${filtered[@]}"
fi

# The browser tests drive the system Chromium through playwright-core from npm (package.json).
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$root/package.json" ] && [ ! -d "$root/node_modules/playwright-core" ] && command -v npm >/dev/null 2>&1; then
  echo "Installing playwright-core for the browser tests"
  (cd "$root" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi)
fi
