#!/usr/bin/env bash
# run.sh [BUILD] [ROUNDS]: builds forms_bench in the build tree when it is
# out of date and runs it under the tree's Wine session (on the session's
# Xvfb when no display is set): the median time from GCCreateForm to the
# form's first painted frame, compressed layout against plain, and the
# sizes of the installer's seven layouts compressed and plain.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
ROUNDS=${2:-15}
cmake --build "$BUILD" -j2 --target forms_bench > /dev/null
"$HERE/../../scripts/wine-session.sh" start "$BUILD"
VELTRIM_BUILD=$BUILD
. "$HERE/../../scripts/wine-env.sh"
wine "$BUILD/bin/forms_bench.exe" "$ROUNDS" | tr -d '\r'
