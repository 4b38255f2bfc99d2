#!/usr/bin/env bash
# test.sh [BUILD]: set-up and build (setup.sh), then the whole test suite
# under Wine. Exits non-zero when any test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/scripts/setup.sh" --tests "$build"
cd "$build"
# One suite at a time: suites share the prefix's registry, process list and
# desktop, and several change them (languages, running programs, windows).
# Each suite's output also stays in test-logs/SUITE.log; a failing suite's
# log and screen shots are kept in test-failures/ (scripts/wine-test.sh).
touch .test-run-start
status=0
ctest --output-on-failure --timeout 900 || status=$?
if [ $status -ne 0 ] && [ -d test-failures ]; then
  echo "kept in $build/test-failures:"
  find test-failures -maxdepth 1 -newer .test-run-start -printf '  %f\n' | sort
fi
exit $status
