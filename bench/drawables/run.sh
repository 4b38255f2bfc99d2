#!/usr/bin/env bash
# run.sh [BUILD] [DRAWABLES]: builds drawables_bench in the build tree when it
# is out of date, runs it under the tree's Wine session (10,000 drawables
# through the layout and straight on TAgg2D, best of 3), times rsvg-convert
# rendering the drawing's SVG export to a PNG of the same size (best of 3),
# compares the two images and prints the ratios.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
COUNT=${2:-10000}
ROUNDS=3
# Mean absolute difference per channel (0..255) that the two images may
# have: anti-aliasing of the edges differs between the renderers, shapes
# may not.
TOLERANCE=2.0
cmake --build "$BUILD" -j2 --target drawables_bench > /dev/null
VELTRIM_BUILD=$BUILD
. "$HERE/../../scripts/wine-env.sh"

WORK=$(mktemp -d /tmp/veltrim-drawables-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
wine "$BUILD/bin/drawables_bench.exe" "$COUNT" "$ROUNDS" "$(winepath -w "$WORK")" | tr -d '\r' > "$WORK/ours.txt"
value() { awk -v k="$1" '$1 == k { print $2 }' "$WORK/ours.txt"; }
head -1 "$WORK/ours.txt"

RSVG_BEST=""
for round in $(seq "$ROUNDS"); do
  start=$(date +%s%N)
  rsvg-convert -w 1024 -h 768 -o "$WORK/out.png" "$WORK/drawing.svg"
  end=$(date +%s%N)
  ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e6 }')
  RSVG_BEST=$(awk -v a="$ms" -v b="$RSVG_BEST" 'BEGIN { print (b == "" || a < b) ? a : b }')
done

# ImageMagick's MAE, normalised to 0..1; the distance of a blank white page
# from rsvg's image shows how much of the page the drawing covers.
mae() { compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
convert -size 1024x768 xc:white "$WORK/white.png"
DIFF=$(mae "$WORK/ours.png" "$WORK/out.png")
BLANK=$(mae "$WORK/white.png" "$WORK/out.png")

awk -v ours="$(value layout_ms)" -v surface="$(value surface_ms)" -v png="$(value png_ms)" -v rsvg="$RSVG_BEST" \
    -v same="$(value pixels_layout_vs_surface)" -v diff="$DIFF" -v blank="$BLANK" -v tol="$TOLERANCE" \
    -v svgsize="$(stat -c %s "$WORK/drawing.svg")" 'BEGIN {
  printf "ours (TLayout into the bitmap)  %9.1f ms  (+ %.1f ms to write the PNG)\n", ours, png
  printf "rsvg-convert (SVG to PNG)       %9.1f ms  (SVG of %.1f MiB, whole process)\n", rsvg, svgsize / 1048576
  printf "TAgg2D straight                 %9.1f ms  (pixels of the layout and TAgg2D %s)\n", surface, same
  printf "images: mean absolute difference %.2f per channel (of 255; tolerance %.1f) -> %s; a blank page differs by %.2f\n",
         diff * 255, tol, diff * 255 <= tol ? "alike" : "NOT ALIKE", blank * 255
  printf "ratio ours / rsvg-convert       %6.3f  (goal <= 0.5)\n", ours / rsvg
  printf "ratio ours + PNG / rsvg-convert %6.3f\n", (ours + png) / rsvg
  printf "ratio layout / TAgg2D           %6.3f  (goal <= 1.2)\n", ours / surface
}'

# The picture section: 200 turned PNG frames through the layout (decoding
# included) against rsvg-convert on the SVG export of the same drawing, whose
# pattern images lie beside it.
PICT_BEST=""
for round in $(seq "$ROUNDS"); do
  start=$(date +%s%N)
  (cd "$WORK" && rsvg-convert -w 1024 -h 768 -o pictures.png pictures.svg)
  end=$(date +%s%N)
  ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e6 }')
  PICT_BEST=$(awk -v a="$ms" -v b="$PICT_BEST" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
awk -v ours="$(value pictures_ms)" -v cached="$(value pictures_cached_ms)" -v rsvg="$PICT_BEST" 'BEGIN {
  printf "pictures: ours %.1f ms (%.1f ms with the pictures cached), rsvg-convert %.1f ms\n", ours, cached, rsvg
  printf "ratio pictures ours / rsvg-convert %6.3f  (goal <= 0.5)\n", ours / rsvg
}'
