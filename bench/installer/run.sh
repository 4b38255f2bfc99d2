#!/usr/bin/env bash
# run.sh [BUILD] [ROUNDS] [REPAINTS]: builds the installer's test build and
# the empty-window peer (EmptyWindow) in the build tree when they are out of
# date and starts each ROUNDS times (default 7, in turns, after one unmeasured
# start of each: a warm prefix) under the tree's Wine session (on the
# session's Xvfb when no display is set). Prints the medians of
#   start-up: from the process's creation to its first painted main window
#             ("painted MS" in the log named by VELTRIM_TEST_LOG), the
#             installer (lang=PL) as a ratio to the empty window (goal <= 1.5);
#   repaint:  the median of REPAINTS (default 30) full repaints of the main
#             window ("repaint MS", asked for with VELTRIM_BENCH_REPAINTS), as
#             a ratio to the empty window's.
# A program that logs no repaint is ended once it has painted. It only
# prints: nothing here judges a time.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
TOP=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$TOP/build}" && pwd)
ROUNDS=${2:-7}
REPAINTS=${3:-30}
cmake --build "$BUILD" -j2 --target EmptyWindow VeltrimSetupTest > /dev/null
"$TOP/scripts/wine-session.sh" start "$BUILD"
VELTRIM_BUILD=$BUILD
. "$TOP/scripts/wine-env.sh"

work=$BUILD/bench-installer
rm -rf "$work"
mkdir -p "$work"
work_windows=$(winepath -w "$work" | tr -d '\r')
empty=$BUILD/bin/EmptyWindow.exe
installer=$BUILD/testbin/VeltrimSetup.exe

# Waits up to LIMIT seconds for a line of FILE beginning with WORD and prints
# its number; fails when none came.
await() {
  local file=$1 word=$2 limit=$3 pid=$4
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    if [ -f "$file" ]; then
      local value
      value=$(tr -d '\r' <"$file" | awk -v w="$word" '$1 == w { print $2; exit }')
      if [ -n "$value" ]; then
        echo "$value"
        return 0
      fi
    fi
    # The program ended without the line: no use waiting.
    kill -0 "$pid" 2>/dev/null || { [ -f "$file" ] && grep -q "^$word " "$file"; } || return 1
    sleep 0.05
  done
  return 1
}

# One start: run_once WAIT NAME EXE ITEMS... prints "PAINTED REPAINT" (REPAINT
# "-" when the program logged none within WAIT seconds of its paint).
run_once() {
  local wait=$1 name=$2 exe=$3
  shift 3
  local log=$work/$name.log
  rm -f "$log" "$log.layout"
  VELTRIM_TEST_LOG="$work_windows\\$name.log" VELTRIM_BENCH_REPAINTS=$REPAINTS wine "$exe" "$@" >/dev/null 2>&1 &
  local pid=$!
  local painted repaint
  if ! painted=$(await "$log" painted 90 $pid); then
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    echo "$name: no \"painted\" line (log: $log)" >&2
    return 1
  fi
  if ! repaint=$(await "$log" repaint "$wait" $pid); then
    repaint=-
  fi
  # Ended by itself after its repaints, or ended here.
  if [ "$repaint" != - ]; then
    local end=$((SECONDS + 20))
    while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
  fi
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  echo "$painted $repaint"
}

median() {
  tr ' ' '\n' | grep -v '^-\?$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", v[int((NR + 1) / 2)]; else printf "-" }'
}

# Warm-up (not measured): the prefix's files and the programs in the cache.
# It also tells whether the installer's test build times repaints.
installer_wait=20
read -r _ _ < <(run_once 20 warm-empty "$empty")
read -r _ installer_repaint < <(run_once $installer_wait warm-installer "$installer" lang=PL)
if [ "$installer_repaint" = "-" ]; then
  echo "note: the installer's test build logs no \"repaint\" (VELTRIM_BENCH_REPAINTS): its runs are ended after the first paint"
  installer_wait=0
fi

empty_painted=() empty_repaints=() installer_painted=() installer_repaints=()
for round in $(seq 1 "$ROUNDS"); do
  read -r p r < <(run_once 20 "empty-$round" "$empty")
  empty_painted+=("$p")
  empty_repaints+=("$r")
  read -r p r < <(run_once $installer_wait "installer-$round" "$installer" lang=PL)
  installer_painted+=("$p")
  installer_repaints+=("$r")
  echo "round $round: start-up empty ${empty_painted[-1]} ms, installer $p ms; repaint empty ${empty_repaints[-1]} ms, installer $r ms"
done

ep=$(echo "${empty_painted[*]}" | median)
ip=$(echo "${installer_painted[*]}" | median)
er=$(echo "${empty_repaints[*]}" | median)
ir=$(echo "${installer_repaints[*]}" | median)
ratio() { if [ "$1" = - ] || [ "$2" = - ]; then echo -; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi; }
echo "start-up to the first painted window (median of $ROUNDS): installer $ip ms, empty window $ep ms, ratio $(ratio "$ip" "$ep") (goal <= 1.5)"
echo "full repaint (median of $REPAINTS, median of $ROUNDS runs): installer $ir ms, empty window $er ms, ratio $(ratio "$ir" "$er")"
