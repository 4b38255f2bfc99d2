#!/usr/bin/env bash
# setup.sh [--tests] [BUILD]: installs the Debian packages that are missing
# (quiet when all are there), checks that the commands the build and the
# tests call are there, then configures and builds the project into BUILD
# (default ./build). With --tests it also installs the outside readers that
# only the tests use (an SVG renderer, a DXF reader, a browser) and
# stress-ng, which loads the processors for runs that look for races.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for_tests=0
if [ "${1:-}" = "--tests" ]; then
  for_tests=1
  shift
fi
build=${1:-$top/build}

# `wine` gives the unsuffixed commands (wine, winegcc, wineg++, wineserver,
# winepath, wrc): wine64 and wine64-tools alone install only the -stable names.
packages=(
  cmake make g++ pkg-config git
  wine wine64 libwine-dev wine64-tools
  zlib1g-dev libagg-dev libpng-dev libtiff-dev libminizip-dev libssl-dev libcurl4-openssl-dev
  libdeflate-dev libgtest-dev
  xvfb xauth xdotool imagemagick fonts-liberation
  zip unzip python3 curl
  libcairo2-dev
)
commands=(
  cmake make g++ pkg-config
  wine winegcc wineg++ wineserver winepath wineboot wrc
  Xvfb xdotool import convert zip unzip python3 curl
)
# The tests check the exports of drawings with readers of their own:
# rsvg-convert renders the SVG, ezdxf reads the DXF, Chromium opens the HTML.
# stress-ng loads the processors while suites run, to bring out races
# (stress-ng --cpu 2 --timeout 600 & ctest -R SUITE).
if [ $for_tests -eq 1 ]; then
  packages+=(librsvg2-bin python3-ezdxf chromium stress-ng)
  commands+=(rsvg-convert chromium stress-ng)
fi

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

absent=()
for c in "${commands[@]}"; do
  command -v "$c" >/dev/null 2>&1 || absent+=("$c")
done
if [ ${#absent[@]} -gt 0 ]; then
  echo "setup.sh: these commands are still missing after the package set-up: ${absent[*]}" >&2
  echo "setup.sh: install the Debian packages that provide them (wine for the unsuffixed Wine commands) and run again" >&2
  exit 1
fi
if [ $for_tests -eq 1 ] && ! /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  echo "setup.sh: the host's python3 cannot import ezdxf (package python3-ezdxf)" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
