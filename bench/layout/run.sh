#!/usr/bin/env bash
# run.sh BUILD [PATHS] [FRAMES]: builds nothing; runs layout_bench.exe of the
# build tree under Wine and prints its ratio.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
VELTRIM_BUILD=$BUILD
. "$(dirname "$0")/../../scripts/wine-env.sh"
exec wine "$BUILD/bin/layout_bench.exe" "${2:-10000}" "${3:-5}"
