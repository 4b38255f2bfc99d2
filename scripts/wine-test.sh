#!/usr/bin/env bash
# wine-test.sh BUILD SUITE.exe [ARGS...]: runs one test suite under Wine like
# wine-run.sh and keeps what it printed.
#   BUILD/test-logs/SUITE.log          the whole output of the latest run
#   BUILD/test-logs/SUITE-shots/       the screen shots its real-input tests
#                                      took (VELTRIM_TEST_SHOTS)
# A run that fails leaves both under BUILD/test-failures/ as
# DATE-SUITE.log and DATE-SUITE-shots/, which no later run overwrites. A run
# that never came to its end (killed by CTest's time limit) is kept there by
# the next run of the suite, as DATE-SUITE-cut.log.
# The output also goes to standard output, for `ctest --output-on-failure`.
set -u
VELTRIM_BUILD=$(cd "$1" && pwd); shift
program=$1
suite=$(basename "$program" .exe)
logs="$VELTRIM_BUILD/test-logs"
failures="$VELTRIM_BUILD/test-failures"
log="$logs/$suite.log"
shots="$logs/$suite-shots"
running="$logs/$suite.running"
mkdir -p "$logs"

# A name under test-failures that nothing holds yet.
failure_name() {
  local stem
  stem="$failures/$(date -u +%Y%m%d-%H%M%S)-$suite$1"
  local name=$stem n=1
  while [ -e "$name.log" ] || [ -e "$name-shots" ]; do
    n=$((n + 1))
    name="$stem-$n"
  done
  echo "$name"
}

keep_failure() {
  mkdir -p "$failures"
  local name
  name=$(failure_name "$1")
  cp "$log" "$name.log"
  if [ -d "$shots" ] && [ -n "$(ls -A "$shots")" ]; then
    cp -r "$shots" "$name-shots"
  fi
  echo "kept as $name.log" >&2
}

if [ -e "$running" ] && [ -f "$log" ]; then
  keep_failure -cut
fi
rm -rf "$shots"
mkdir -p "$shots"
: >"$running"

export VELTRIM_TEST_SHOTS="$shots"
"$(dirname "$0")/wine-run.sh" "$VELTRIM_BUILD" "$program" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "exit code $status" >>"$log"
  keep_failure ""
fi
rm -f "$running"
exit "$status"
