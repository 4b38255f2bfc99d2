#!/usr/bin/env bash
# setup.sh [BUILD]: installs the Debian packages that are missing (quiet when
# all are there), configures and builds the project into BUILD (default
# ./build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}

packages=(
  cmake make g++ pkg-config git
  wine64 libwine-dev wine64-tools
  zlib1g-dev libagg-dev libpng-dev libtiff-dev libminizip-dev libssl-dev libcurl4-openssl-dev
  libgtest-dev
  xvfb xauth imagemagick fonts-liberation
  zip unzip python3 curl
  libcairo2-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
