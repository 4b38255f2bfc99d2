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
ctest --output-on-failure --timeout 900
