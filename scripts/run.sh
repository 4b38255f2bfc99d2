#!/usr/bin/env bash
# run.sh [--silent | ITEMS...]: set-up and build (setup.sh), then starts
# VeltrimSetup.exe under Wine.
# Without arguments: the installer's window. A setup pack of the stand-in
# product and a licence (Veltrim_EULA.rtf) are put beside the installer, an
# earlier demo's installation is removed, and VeltrimSetup.exe is started.
# With a display a person clicks through it; without one (under the build's
# Xvfb) the script does it with real input (xdotool): it ticks the
# acceptance, opens and closes the licence, types the destination, presses
# Next and waits for the window to close, saving build/run-start.png,
# run-licence.png, run-progress.png and run-done.png. Then the installed
# files are shown.
# --silent: the unattended demo: the same pack installed from there without
# a window, and the log and the installed files are shown.
# With other arguments: they are the installer's command-line items. Without
# a display it runs under a private Xvfb, saves a screenshot to
# build/screenshot.png after VELTRIM_SCREENSHOT_DELAY seconds (default 8) and
# then ends the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
"$top/scripts/setup.sh" "$build"
program="$build/bin/VeltrimSetup.exe"

# A display of the user's own (not this build's Xvfb): a person uses the window.
real_display=0
if [ -n "${DISPLAY:-}" ] && [ -z "${VELTRIM_HEADLESS:-}" ] &&
  ! { [ -s "$build/.xvfb-display" ] && [ "$DISPLAY" = ":$(cat "$build/.xvfb-display")" ]; }; then
  real_display=1
fi

"$top/scripts/wine-session.sh" start "$build"
trap '"$top/scripts/wine-session.sh" stop "$build"' EXIT
VELTRIM_BUILD=$build
. "$top/scripts/wine-env.sh"

# The folder where the product is registered as installed (empty if none).
registered_folder() {
  wine reg query 'HKCR\Veltrim' /v AppDir 2>/dev/null | tr -d '\r' | sed -n 's/^ *AppDir *REG_[A-Z_]*SZ *//p' || true
}

# The demo pack: the stand-in product packed beside the installer.
make_demo_pack() {
  demo=$build/demo
  rm -rf "$demo"
  mkdir -p "$demo/product"
  cp "$build/standin/Veltrim.exe" "$build/standin/PostInstall.exe" "$demo/product/"
  echo "Veltrim demo product" >"$demo/product/readme.txt"
  pack=$build/bin/VeltrimSetupPack_demo.vsp
  VELTRIM_BUILD=$build "$top/tools/veltrim-pack/veltrim-pack" create "$demo/product" "$pack"
}

if [ "${1:-}" = "--silent" ]; then
  # The unattended demo: a whole installation from the pack into the prefix's
  # programs folder, no window.
  make_demo_pack
  log=$demo/install.log
  set +e
  wine "$program" silent=1 accept=1 "src=$(winepath -w "$pack")" "log=$(winepath -w "$log")"
  code=$?
  set -e
  echo "--- installer log ($log)"
  cat "$log"
  # An installation registered earlier (the window's demo) is updated in its
  # folder.
  installed=$(registered_folder)
  folder=$(winepath -u "${installed:-C:\Program Files\Veltrim}")
  echo "--- installed in $folder:"
  ls -l "$folder"
  echo "VeltrimSetup.exe ended with exit code $code"
  exit $code
fi

# The controls' rectangles (left top width height) relative to the main
# window's top-left corner, read once from the layout the test build logs
# (VELTRIM_TEST_LOG=FILE writes FILE.layout) with lang=PL: the form fixes
# them, and the Polish captions set the widths of the check box and the link.
declare -A control=(
  [AcceptCheckbox]="16 394 293 17"
  [LicenseLabel]="309 394 112 15"
  [SrcEdit]="35 235 346 23"
  [DstEdit]="18 335 363 23"
  [NextButton]="16 424 405 51"
  [InfoLabel]="18 489 300 15"
  [ProgressBar]="18 512 403 17"
)

# Runs a command until it succeeds, for up to LIMIT seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
running() { kill -0 "$pid" 2>/dev/null; }
not_shown() { ! window_shown "$1"; }
ended() { ! running; }
# A control's rectangle on the screen: "left top width height".
on_screen() {
  local x y w h
  read -r x y w h <<<"${control[$1]}"
  echo "$((window_x + x)) $((window_y + y)) $w $h"
}
# The screen's pixels in a control's rectangle: their signature, and whether
# they are more than one flat colour (a hidden control leaves the panel's).
signature() {
  local x y w h
  read -r x y w h <<<"$(on_screen "$1")"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage png:- | convert png:- -format '%#' info:
}
# FILE: a picture of the screen already taken, else the screen now.
drawn() {
  local x y w h deviation source=${2:-}
  read -r x y w h <<<"$(on_screen "$1")"
  if [ -n "$source" ]; then
    deviation=$(convert "$source" -crop "${w}x${h}+${x}+${y}" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
  else
    deviation=$(import -window root -crop "${w}x${h}+${x}+${y}" +repage png:- |
      convert png:- -colorspace Gray -format '%[fx:standard_deviation]' info:)
  fi
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }'
}
changed_from() { [ "$(signature "$1")" != "$2" ]; }
click() {
  local x y w h
  read -r x y w h <<<"$(on_screen "$1")"
  xdotool mousemove $((x + (w / 2 < 10 ? w / 2 : 10))) $((y + h / 2)) click 1
}
screenshot() {
  import -window root "$build/run-$1.png"
  shots+=("$build/run-$1.png ($2)")
}
fail() {
  echo "run.sh: $1" >&2
  [ -n "${pid:-}" ] && running && screenshot failed "when it failed"
  for s in "${shots[@]}"; do echo "screenshot: $s"; done
  kill "$pid" 2>/dev/null || true
  exit 1
}

# The whole installation through the window, with real input under Xvfb.
drive_window() {
  shots=()
  rm -f "$build"/run-*.png
  wine "$program" lang=PL &
  pid=$!
  wait_for 90 window_shown '^Instalacja$' || fail "no window \"Instalacja\" within 90 s"
  local id
  id=$(xdotool search --onlyvisible --name '^Instalacja$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  window_x=$X window_y=$Y
  local screen_w screen_h
  read -r screen_w screen_h <<<"$(xdotool getdisplaygeometry)"
  echo "the window \"Instalacja\": ${WIDTH}x${HEIGHT} at $X,$Y on the ${screen_w}x${screen_h} screen" \
    "(centred: $(((screen_w - WIDTH) / 2)),$(((screen_h - HEIGHT) / 2)))"
  # The search for local packs found the demo pack: its path is shown.
  wait_for 30 drawn SrcEdit || fail "the window did not show the pack beside it"
  xdotool mousemove 5 1000
  sleep 0.3
  screenshot start "the window as it opens, the pack found beside it"

  local before
  before=$(signature NextButton)
  click AcceptCheckbox
  wait_for 10 changed_from NextButton "$before" || fail "Next did not change after the acceptance was ticked"
  click LicenseLabel
  wait_for 30 window_shown '^Umowa licencyjna' || fail "no licence window"
  sleep 0.5
  screenshot licence "the licence from Veltrim_EULA.rtf"
  xdotool key Escape
  if ! wait_for 5 not_shown '^Umowa licencyjna'; then
    # Escape left it open: its caption's close box (the right end of the
    # system's caption) closes it.
    echo "note: Escape did not close the licence window; its close box does"
    local licence
    licence=$(xdotool search --onlyvisible --name '^Umowa licencyjna' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$licence")"
    xdotool mousemove $((X + WIDTH - 26)) $((Y + 15)) click 1
    wait_for 30 not_shown '^Umowa licencyjna' || fail "the licence window stayed open"
  fi

  click DstEdit
  xdotool key ctrl+a
  xdotool type --delay 20 "$destination"
  sleep 0.3
  click NextButton
  # The progress: the first picture with the status line under the button,
  # replaced by one with the progress bar when the bar comes up (a small
  # local pack may go through without it).
  local caught=""
  while running; do
    import -window root "$build/run-frame.png" 2>/dev/null || break
    running || break
    if drawn ProgressBar "$build/run-frame.png"; then
      mv "$build/run-frame.png" "$build/run-progress.png"
      caught="the installation in progress, its progress bar"
      break
    fi
    if [ -z "$caught" ] && drawn InfoLabel "$build/run-frame.png"; then
      cp "$build/run-frame.png" "$build/run-progress.png"
      caught="the installation in progress, its status line"
    fi
  done
  rm -f "$build/run-frame.png"
  [ -n "$caught" ] && shots+=("$build/run-progress.png ($caught)")
  wait_for 180 ended || fail "the window did not close within 180 s of Next"
  set +e
  wait "$pid"
  code=$?
  set -e
  sleep 0.3
  screenshot done "after the installation: the window closed"
  for s in "${shots[@]}"; do echo "screenshot: $s"; done
}

if [ $# -eq 0 ]; then
  # The installer's window: the demo pack and a licence beside the installer,
  # found there by the window's search for local packs.
  make_demo_pack
  eula=$build/bin/Veltrim_EULA.rtf
  printf '%s\r\n' '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\fs20' \
    '{\b Veltrim demo licence}\par' \
    'This is the licence of the Veltrim demo product, written by scripts/run.sh.\par' \
    'The stand-in product may be installed, used and removed freely.\par}' >"$eula"
  # An earlier demo's installation is removed first: with its registration
  # the window would offer only its folder.
  destination='C:\Program Files\Veltrim Demo'
  registered=$(registered_folder)
  for key in 'HKCR\Veltrim' 'HKCR\.veltrim' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrim'; do
    wine reg delete "$key" /f >/dev/null 2>&1 || true
  done
  for folder in "$registered" "$destination"; do
    [ -n "$folder" ] && rm -rf "$(winepath -u "$folder")"
  done

  if [ $real_display -eq 1 ]; then
    echo "VeltrimSetup.exe is starting on $DISPLAY: the pack and the licence are beside it; close the window when done"
    set +e
    wine "$program"
    code=$?
    set -e
  else
    drive_window
  fi
  installed=$(registered_folder)
  if [ -n "$installed" ]; then
    folder=$(winepath -u "$installed")
    echo "--- installed in $folder ($installed):"
    ls -l "$folder"
    if [ -f "$folder/standin.log" ]; then
      echo "--- the stand-in product's log ($folder/standin.log):"
      tr -d '\r' <"$folder/standin.log"
    fi
  else
    echo "--- nothing is installed (no registered folder)"
  fi
  echo "VeltrimSetup.exe ended with exit code $code"
  exit $code
fi

if [ $real_display -eq 1 ]; then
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
