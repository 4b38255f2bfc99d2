#!/usr/bin/env bash
# run.sh [BUILD] [MB]: a pack of MB megabytes (default 200) on the test web
# site on loopback, downloaded by curl and by the installer's client
# (bench_http_download.exe under Wine); prints both times and their ratio.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
megabytes=${2:-200}
work=$(mktemp -d /tmp/veltrim-bench-XXXXXX)
site_pid=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
head -c $((megabytes * 1000000)) /dev/urandom >"$work/VeltrimSetupPack_bench.odb"
size=$(stat -c %s "$work/VeltrimSetupPack_bench.odb")
python3 "$top/tools/veltrim-site/veltrim_site.py" --root "$work" --port-file "$work/port" --lifetime 600 &
site_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
address="http://127.0.0.1:$(cat "$work/port")/SetupPacks/GetLatest.php?CurrentVersionName=bench"

# curl once into /dev/null (nothing kept) and once into a file (the data kept
# in memory, as the installer keeps it).
best_curl=""
best_curl_file=""
for round in 1 2 3; do
  t=$(curl -s --noproxy '*' -o /dev/null -w '%{time_total}' "$address")
  f=$(curl -s --noproxy '*' -o "$work/copy" -w '%{time_total}' "$address")
  rm -f "$work/copy"
  echo "curl round $round: $t s to /dev/null, $f s to a file"
  if [ -z "$best_curl" ] || awk "BEGIN{exit !($t < $best_curl)}"; then best_curl=$t; fi
  if [ -z "$best_curl_file" ] || awk "BEGIN{exit !($f < $best_curl_file)}"; then best_curl_file=$f; fi
done
echo "curl best: $best_curl s to /dev/null, $best_curl_file s to a file"

VELTRIM_BUILD=$build
. "$top/scripts/wine-env.sh"
out=$(wine "$build/bin/bench_http_download.exe" "$address" "$size" 3)
echo "$out"
best_ours=$(echo "$out" | awk '/veltrim best/ {print $3}')
first_ours=$(echo "$out" | awk '/veltrim first/ {print $3}')
awk "BEGIN{printf \"size %d bytes; time ratio veltrim/curl: best round %.2f (against /dev/null), first round %.2f (against a file)\n\", $size, $best_ours / $best_curl, $first_ours / $best_curl_file}"
