#!/usr/bin/env bash
# run.sh [BUILD] [CONTROLS] [ROUNDS]: builds controls_bench in the build tree
# when it is out of date and runs it under the tree's Wine session (on the
# session's Xvfb when no display is set): the median full render of the
# gallery's root as a ratio to the same drawables straight on TAgg2D, and
# the renders caused by moving the pointer across the controls.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
COUNT=${2:-40}
ROUNDS=${3:-21}
cmake --build "$BUILD" -j2 --target controls_bench > /dev/null
"$HERE/../../scripts/wine-session.sh" start "$BUILD"
VELTRIM_BUILD=$BUILD
. "$HERE/../../scripts/wine-env.sh"
wine "$BUILD/bin/controls_bench.exe" "$COUNT" "$ROUNDS" | tr -d '\r'
