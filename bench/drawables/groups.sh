#!/usr/bin/env bash
# groups.sh [BUILD] [GROUPS]: builds drawables_groups_bench when it is out of
# date and runs it under the tree's Wine session: the median repaint of
# groups drawn plainly against the same groups kept as monoliths.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
cmake --build "$BUILD" -j2 --target drawables_groups_bench > /dev/null
VELTRIM_BUILD=$BUILD
. "$HERE/../../scripts/wine-env.sh"
wine "$BUILD/bin/drawables_groups_bench.exe" "${2:-1000}" 9 | tr -d '\r'
