#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Image files of the new kinds in the engine modes: size of the compact
# document (mode 2) against the plain one (mode 0) for the same pages, and
# the time of each, with the tool. Ten pages of each kind, made with
# ImageMagick and libtiff: bilevel PNG (Flate, recoded as Group 4), Group 3
# two-dimensional TIFF (recoded as Group 4), grey PNG, palette PNG and RGB
# LZW TIFF (kept as the readers write them). It also checks that one thread
# and all give the same compact bytes.
#   bench/engine_kinds_sizes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/pellucid ] || scripts/build.sh
tool=$(pwd)/build/bin/pellucid
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for i in $(seq -w 1 10); do
  convert -size 2480x3508 xc:white -fill black -pointsize 44 \
    -draw "text 200,300 'Scanned letter $i: text on a white page'" \
    -draw "text 200,400 'The quick brown fox jumps over the lazy dog, $i times.'" \
    -draw "rectangle 200,600 2280,640" -draw "text 200,900 'Signed: somebody, page $i of 10'" \
    -density 300 -units PixelsPerInch "$tmp/text$i.miff"
  convert "$tmp/text$i.miff" -monochrome -define png:bit-depth=1 "$tmp/bilevel$i.png"
  convert "$tmp/text$i.miff" -monochrome -compress Fax "$tmp/g3-$i.tif"
  tiffcp -c g3:2d "$tmp/g3-$i.tif" "$tmp/g3-2d-$i.tif"
  convert "$tmp/text$i.miff" -blur 0x1 -colorspace Gray -depth 8 "$tmp/gray$i.png"
  convert -size 1275x1650 gradient:'#f4f0e8-#a0b8c8' -fill '#a02020' -draw "circle 600,600 600,900" \
    -colors 64 -density 150 -units PixelsPerInch "PNG8:$tmp/palette$i.png"
  convert -size 1275x1650 plasma:'#3060a0-#c08040' -seed "$i" -depth 8 -density 150 -units PixelsPerInch \
    -compress LZW "$tmp/rgb$i.tif"
done

size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }
run() {  # OUT OPTIONS... -- FILES...
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  "$tool" create -q --overwrite --date 2026-12-24 "$@" >/dev/null
  end=$(date +%s%N)
  seconds "$start" "$end"
}

printf '%-32s %10s %10s %7s %8s %8s\n' "10 pages of" "mode 0" "mode 2" "ratio" "s mode 0" "s mode 2"
for kind in "bilevel PNG (Flate)|bilevel*.png" "Group 3 2-D TIFF|g3-2d-*.tif" "grey PNG|gray*.png" \
            "palette PNG|palette*.png" "RGB LZW TIFF|rgb*.tif"; do
  name=${kind%%|*} pattern=${kind#*|}
  # shellcheck disable=SC2086
  t0=$(run x "$tmp/plain.pdf" $tmp/$pattern)
  # shellcheck disable=SC2086
  t2=$(VORNEX_THREADS=1 run x --mode compact "$tmp/compact.pdf" $tmp/$pattern)
  # shellcheck disable=SC2086
  VORNEX_THREADS=8 "$tool" create -q --overwrite --mode compact "$tmp/compact-8.pdf" $tmp/$pattern
  cmp -s "$tmp/compact.pdf" "$tmp/compact-8.pdf" || { echo "1 and 8 threads differ for $name"; exit 1; }
  printf '%-32s %10d %10d %7s %8s %8s\n' "$name" "$(size "$tmp/plain.pdf")" "$(size "$tmp/compact.pdf")" \
    "$(ratio "$(size "$tmp/compact.pdf")" "$(size "$tmp/plain.pdf")")" "$t0" "$t2"
done
echo "(ratio: mode 2 size / mode 0 size; times of the tool on one engine thread; 1 and 8 threads gave the same bytes)"
