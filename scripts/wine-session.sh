#!/usr/bin/env bash
# wine-session.sh start|stop BUILD
# start: creates the build tree's prefix once, starts Xvfb when no display is
#        set, and a persistent wineserver so that test programs start fast.
# stop:  ends the wineserver and the Xvfb that start began.
set -eu
action=$1
VELTRIM_BUILD=$(cd "$2" && pwd)
xvfb_pid_file="$VELTRIM_BUILD/.xvfb-pid"
xvfb_display_file="$VELTRIM_BUILD/.xvfb-display"

start_xvfb() {
  [ -n "${DISPLAY:-}" ] && return 0
  if [ -s "$xvfb_pid_file" ] && kill -0 "$(cat "$xvfb_pid_file")" 2>/dev/null; then
    return 0
  fi
  rm -f "$xvfb_display_file" "$xvfb_pid_file"
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  echo $! >"$xvfb_pid_file"
  local display
  read -r -t 30 display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  echo "$display" >"$xvfb_display_file"
}

case "$action" in
start)
  start_xvfb
  . "$(dirname "$0")/wine-env.sh"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  # An already running server of this prefix (a run that was cut short) serves.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  # Start the prefix's own processes (services, explorer) now, detached from
  # the caller's output: started by the first test instead, they would hold
  # that test's output pipe open after it ends.
  wineboot </dev/null >/dev/null 2>&1 || true
  ;;
stop)
  . "$(dirname "$0")/wine-env.sh"
  wineserver -k 2>/dev/null || true
  if [ -s "$xvfb_pid_file" ]; then
    kill "$(cat "$xvfb_pid_file")" 2>/dev/null || true
    rm -f "$xvfb_pid_file" "$xvfb_display_file"
  fi
  ;;
*)
  echo "usage: $0 start|stop BUILD" >&2
  exit 2
  ;;
esac
