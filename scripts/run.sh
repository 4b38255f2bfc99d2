#!/usr/bin/env bash
# run.sh [ARGS...]: set-up and build (setup.sh), then starts VeltrimSetup.exe
# under Wine with the given command-line items. Without a display it runs
# under a private Xvfb, saves a screenshot to build/screenshot.png after
# VELTRIM_SCREENSHOT_DELAY seconds (default 8) and then ends the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
"$top/scripts/setup.sh" "$build"
program="$build/bin/VeltrimSetup.exe"

"$top/scripts/wine-session.sh" start "$build"
trap '"$top/scripts/wine-session.sh" stop "$build"' EXIT
VELTRIM_BUILD=$build
. "$top/scripts/wine-env.sh"

if [ -z "${VELTRIM_HEADLESS:-}" ] && [ ! -s "$build/.xvfb-display" ]; then
  # A real display: the user closes the window.
  wine "$program" "$@"
  echo "VeltrimSetup.exe ended with exit code $?"
  exit 0
fi

wine "$program" "$@" &
pid=$!
delay=${VELTRIM_SCREENSHOT_DELAY:-8}
for _ in $(seq 1 $((delay * 10))); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  import -window root "$build/screenshot.png" && echo "screenshot: $build/screenshot.png"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "VeltrimSetup.exe was still running after ${delay}s and was ended"
else
  set +e
  wait $pid
  code=$?
  set -e
  echo "VeltrimSetup.exe ended with exit code $code"
  exit $code
fi
