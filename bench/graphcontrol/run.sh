#!/usr/bin/env bash
# run.sh [BUILD] [DRAWABLES] [ROUNDS]: builds graphcontrol_bench in the build
# tree when it is out of date and runs it under the tree's Wine session (on
# the session's Xvfb when no display is set): the medians of a full repaint,
# a hit test and a drag step of a graph control holding the drawing, each as
# a ratio to drawing the same paths once straight on TAgg2D.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
COUNT=${2:-10000}
ROUNDS=${3:-9}
cmake --build "$BUILD" -j2 --target graphcontrol_bench > /dev/null
"$HERE/../../scripts/wine-session.sh" start "$BUILD"
VELTRIM_BUILD=$BUILD
. "$HERE/../../scripts/wine-env.sh"
wine "$BUILD/bin/graphcontrol_bench.exe" "$COUNT" "$ROUNDS" | tr -d '\r'
