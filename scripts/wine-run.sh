#!/usr/bin/env bash
# wine-run.sh BUILD PROGRAM.exe [ARGS...]: runs a Win32 program of the build
# tree under Wine, in the tree's prefix and display.
set -eu
VELTRIM_BUILD=$(cd "$1" && pwd); shift
. "$(dirname "$0")/wine-env.sh"
exec wine "$@"
