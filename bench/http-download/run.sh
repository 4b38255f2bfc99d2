#!/usr/bin/env bash
# run.sh [BUILD] [MB]: a pack of MB megabytes (default 200) on the test web
# site on loopback, downloaded by the installer's client
# (bench_http_download.exe) and by the peer, a plain Winsock receive loop
# (bench_http_peer.exe), both under the same Wine in this run; prints their
# times and ratio, and curl's time for information.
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
# A real signed pack when the pack tools are built: the installer's side
# then also checks the signature and saves the pack, as DownloadLatestPack
# does. Otherwise random bytes, and the download alone is timed.
VELTRIM_BUILD=$build
. "$top/scripts/wine-env.sh"
whole=()
if [ -f "$build/bin/extract_bench.exe" ] && [ -f "$build/bin/veltrim-pack.exe" ]; then
  mkdir "$work/tree"
  wine "$build/bin/extract_bench.exe" generate "$(winepath -w "$work/tree")" "$megabytes" >/dev/null
  export VELTRIM_BUILD=$build
  "$top/tools/veltrim-pack/veltrim-pack" create "$work/tree" "$work/VeltrimSetupPack_bench.odb" >/dev/null
  "$top/tools/veltrim-pack/veltrim-pack" keygen "$work/private.key" "$work/public.key" >/dev/null
  "$top/tools/veltrim-pack/veltrim-pack" sign --key "$work/private.key" "$work/VeltrimSetupPack_bench.odb" >/dev/null
  rm -rf "$work/tree"
  whole=("$(winepath -w "$work/public.key")" "$(winepath -w "$work/saved.odb")")
  echo "a signed setup pack of a ${megabytes} MB tree: download, signature check and save are timed"
else
  head -c $((megabytes * 1000000)) /dev/urandom >"$work/VeltrimSetupPack_bench.odb"
  echo "random bytes (build extract_bench and veltrim-pack for a signed pack): the download alone is timed"
fi
size=$(stat -c %s "$work/VeltrimSetupPack_bench.odb")
python3 "$top/tools/veltrim-site/veltrim_site.py" --root "$work" --port-file "$work/port" --lifetime 600 &
site_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
address="http://127.0.0.1:$(cat "$work/port")/SetupPacks/GetLatest.php?CurrentVersionName=bench"

# The peer: connect, send the GET, receive into one buffer until the end.
peer=$(wine "$build/bin/bench_http_peer.exe" "$address" "$size" 3)
echo "$peer"
best_peer=$(echo "$peer" | awk '/peer best/ {print $3}')

out=$(wine "$build/bin/bench_http_download.exe" "$address" "$size" 3 "${whole[@]}")
echo "$out"
best_ours=$(echo "$out" | awk '/veltrim best/ {print $3}')
best_get=$(echo "$out" | awk '/veltrim download best/ {print $4}')

# curl on the host, for information only: it does not go through Wine's
# sockets.
best_curl=""
for round in 1 2 3; do
  t=$(curl -s --noproxy '*' -o /dev/null -w '%{time_total}' "$address")
  echo "curl round $round: $t s to /dev/null"
  if [ -z "$best_curl" ] || awk "BEGIN{exit !($t < $best_curl)}"; then best_curl=$t; fi
done

if [ ${#whole[@]} -gt 0 ]; then
  what="the whole download path (download, signature check, save)"
else
  what="the download"
fi
awk "BEGIN{printf \"size %d bytes; %s, best round: veltrim %.3f s, peer %.3f s, ratio veltrim/peer %.2f (goal <= 1.1)\n\", $size, \"$what\", $best_ours, $best_peer, $best_ours / $best_peer}"
awk "BEGIN{printf \"the download alone, best round: ratio veltrim/peer %.2f\n\", $best_get / $best_peer}"
awk "BEGIN{printf \"for information: curl on the host %.3f s to /dev/null (veltrim/curl %.2f)\n\", $best_curl, $best_ours / $best_curl}"
