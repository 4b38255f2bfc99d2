#!/usr/bin/env bash
# run.sh [BUILD]: the settings steps of an installation, timed one by one,
# with the test web site on loopback as the reachable site and a loopback
# server that takes connections and never answers (procedure_bench.exe under
# Wine; the report to the silent server waits for its whole limits, about
# 36 s). Build procedure_bench, Veltrim and PostInstall first.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
work=$(mktemp -d /tmp/veltrim-procedure-bench-XXXXXX)
site_pid=""
silent_pid=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
VELTRIM_BUILD=$build
. "$top/scripts/wine-env.sh"
python3 "$top/tools/veltrim-site/veltrim_site.py" --root "$work" --port-file "$work/port" --lifetime 600 &
site_pid=$!
python3 - "$work/silent-port" <<'PY' &
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(server.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
held = []
server.settimeout(600)
while True:
    connection, _ = server.accept()
    held.append(connection)
PY
silent_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && [ -s "$work/silent-port" ] && break; sleep 0.1; done
wine "$build/bin/procedure_bench.exe" "http://127.0.0.1:$(cat "$work/port")" "http://127.0.0.1:$(cat "$work/silent-port")"
