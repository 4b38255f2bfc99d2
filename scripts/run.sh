#!/usr/bin/env bash
# run.sh [ARGS...]: set-up and build (setup.sh), then starts VeltrimSetup.exe
# under Wine.
# Without arguments: the demo. A setup pack of the stand-in product is put
# beside the installer and installed from there (unattended), and the log and
# the installed files are shown.
# With arguments: they are the installer's command-line items. Without a
# display it runs under a private Xvfb, saves a screenshot to
# build/screenshot.png after VELTRIM_SCREENSHOT_DELAY seconds (default 8) and
# then ends the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
"$top/scripts/setup.sh" "$build"
program="$build/bin/VeltrimSetup.exe"

"$top/scripts/wine-session.sh" start "$build"
trap '"$top/scripts/wine-session.sh" stop "$build"' EXIT
VELTRIM_BUILD=$build
. "$top/scripts/wine-env.sh"

if [ $# -eq 0 ]; then
  # The demo: a setup pack of the stand-in product beside the installer, and a
  # whole (unattended) installation from it into the prefix's programs folder.
  demo=$build/demo
  rm -rf "$demo"
  mkdir -p "$demo/product"
  cp "$build/standin/Veltrim.exe" "$build/standin/PostInstall.exe" "$demo/product/"
  echo "Veltrim demo product" >"$demo/product/readme.txt"
  pack=$build/bin/VeltrimSetupPack_demo.vsp
  VELTRIM_BUILD=$build "$top/tools/veltrim-pack/veltrim-pack" create "$demo/product" "$pack"
  log=$demo/install.log
  set +e
  wine "$program" silent=1 accept=1 "src=$(winepath -w "$pack")" "log=$(winepath -w "$log")"
  code=$?
  set -e
  echo "--- installer log ($log)"
  cat "$log"
  folder=$(winepath -u 'C:\Program Files\Veltrim')
  echo "--- installed in $folder:"
  ls -l "$folder"
  echo "VeltrimSetup.exe ended with exit code $code"
  exit $code
fi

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
