#!/usr/bin/env bash
# Setup pack extraction against Debian's unzip, and against inflating the same
# data in memory (the ceiling), in one run on a generated tree.
#   bench/extract/run-bench.sh [BUILD_TREE] [MEGABYTES]
# Build the target extract_bench first. The data lives in a temporary folder
# that is removed at the end.
set -eu
BUILD=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
MB=${2:-200}
VELTRIM_BUILD=$BUILD
. "$(dirname "$0")/../../scripts/wine-env.sh"
EXE="$BUILD/bin/extract_bench.exe"
[ -f "$EXE" ] || { echo "build the target extract_bench first ($EXE missing)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/veltrim-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
win() { winepath -w "$1"; }
bench() { wine "$EXE" "$@" | tr -d '\r'; }

mkdir -p "$WORK/tree"
bench generate "$(win "$WORK/tree")" "$MB"
bench pack "$(win "$WORK/tree")" "$(win "$WORK/VeltrimSetupPack.odb")" > "$WORK/pack.txt"
(cd "$WORK/tree" && zip -6 -r -q "$WORK/tree.zip" .)
echo "tree $(du -sb "$WORK/tree" | cut -f1) bytes, pack $(stat -c %s "$WORK/VeltrimSetupPack.odb") bytes, zip $(stat -c %s "$WORK/tree.zip") bytes"

# Warm the page cache for both archives alike.
cat "$WORK/VeltrimSetupPack.odb" "$WORK/tree.zip" > /dev/null

run_unzip() {
  rm -rf "$WORK/unzipped"; mkdir "$WORK/unzipped"
  local start end
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %M" -o "$WORK/unzip.time" unzip -o -q "$WORK/tree.zip" -d "$WORK/unzipped"
    UNZIP_S=$(cut -d' ' -f1 "$WORK/unzip.time"); UNZIP_KB=$(cut -d' ' -f2 "$WORK/unzip.time")
  else
    start=$(date +%s.%N); unzip -o -q "$WORK/tree.zip" -d "$WORK/unzipped"; end=$(date +%s.%N)
    UNZIP_S=$(echo "$end - $start" | bc); UNZIP_KB=0
  fi
}

run_extract() {
  rm -rf "$WORK/extracted"; mkdir "$WORK/extracted"
  read -r _ EXTRACT_S EXTRACT_PEAK EXTRACT_BASE < <(bench extract "$(win "$WORK/VeltrimSetupPack.odb")" "$(win "$WORK/extracted")")
}

# The second ceiling: the pack's inflation, each file written with one
# plain write into a fresh folder.
run_written() {
  rm -rf "$WORK/written"; mkdir "$WORK/written"
  read -r _ WRITE_S _ _ < <(bench inflate "$(win "$WORK/VeltrimSetupPack.odb")" "$(win "$WORK/written")" | head -1)
}

# Alternate the three, five rounds each, so that the page cache's write-back
# falls on all alike; keep each one's best.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
U_BEST=""; E_BEST=""; W_BEST=""; E_PEAK=0; E_BASE=0
for round in 1 2 3 4 5; do
  run_unzip; U_BEST=$(best "$UNZIP_S" "$U_BEST")
  run_extract; E_BEST=$(best "$EXTRACT_S" "$E_BEST"); E_PEAK=$EXTRACT_PEAK; E_BASE=$EXTRACT_BASE
  run_written; W_BEST=$(best "$WRITE_S" "$W_BEST")
done
diff -r -q "$WORK/tree" "$WORK/extracted" > /dev/null && echo "extracted tree equals the source tree" || echo "EXTRACTED TREE DIFFERS"
diff -r -q "$WORK/tree" "$WORK/written" > /dev/null || echo "INFLATE+WRITE TREE DIFFERS"

read -r _ INFLATE_S _ _ < <(bench inflate "$(win "$WORK/VeltrimSetupPack.odb")" | head -1)
LARGEST=$(bench inflate "$(win "$WORK/VeltrimSetupPack.odb")" | awk '/^largest/ { print $2 }')

awk -v u="$U_BEST" -v e="$E_BEST" -v i="$INFLATE_S" -v w="$W_BEST" -v peak="$E_PEAK" -v base="$E_BASE" -v largest="$LARGEST" \
    -v ukb="$UNZIP_KB" 'BEGIN {
  printf "unzip -o          %8.3f s  (peak RSS %.1f MiB)\n", u, ukb / 1024
  printf "Extract           %8.3f s  (peak working set %.1f MiB, %.1f MiB above the %.1f MiB at start)\n", e, peak / 1048576, (peak - base) / 1048576, base / 1048576
  printf "inflate in memory %8.3f s  (zlib)\n", i
  printf "inflate + 1 write %8.3f s  (one plain write per file)\n", w
  printf "Extract / unzip                      %.2f  (goal <= 0.80)\n", e / u
  printf "Extract / inflate+write (ceiling)    %.2f  (goal <= 1.60)\n", e / w
  printf "Extract / inflate in memory          %.2f\n", e / i
  printf "largest file %.1f MiB; growth / largest file %.2f\n", largest / 1048576, (peak - base) / largest
}'
