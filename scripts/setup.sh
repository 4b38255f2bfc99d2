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

# The programs are 64-bit PE files made by Debian's MinGW-w64 cross compiler
# (posix threads flavour) with zlib and libgcrypt from Debian's MinGW
# packages, AGG's headers and GoogleTest's sources; the host's g++ builds the
# programs that run at build time (the form compiler) and the AGG comparison,
# which draws with Debian's libagg.a. `wine` gives the unsuffixed commands
# (wine, wineserver, winepath, wineboot): wine64 alone installs only the
# -stable names.
packages=(
  cmake make g++ pkg-config git
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev googletest
  wine wine64
  zlib1g-dev libagg-dev
  xvfb xauth xdotool imagemagick fonts-liberation
  zip unzip python3 curl file
  libcairo2-dev
)
commands=(
  cmake make g++ pkg-config
  x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump
  wine wineserver winepath wineboot
  Xvfb xdotool import convert zip unzip python3 curl file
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
for f in /usr/x86_64-w64-mingw32/lib/libz.a /usr/x86_64-w64-mingw32/lib/libgcrypt.a \
         /usr/src/googletest/googletest/src/gtest-all.cc /usr/include/agg2/agg_basics.h; do
  if [ ! -e "$f" ]; then
    echo "setup.sh: $f is missing after the package set-up" >&2
    exit 1
  fi
done
if [ $for_tests -eq 1 ] && ! /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  echo "setup.sh: the host's python3 cannot import ezdxf (package python3-ezdxf)" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
