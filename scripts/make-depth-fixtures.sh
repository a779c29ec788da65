#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed sample depths of tests/fixtures/depths/: Netpbm files
# whose maxval is 1, 15 or 4095 (netpbm's pamdepth from ImageMagick's
# 8-bit ones), and PNGs with 16-bit alpha (ImageMagick; the 8-bit grey and
# alpha one is images/gray-alpha.png). The pictures are small gradients, so
# that every sample value is met and a wrong scale or a wrong stride shows
# on every row. Run it again only to change them; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in convert pamdepth pnmtoplainpnm; do
  command -v "$tool" >/dev/null || { echo "needs $tool (ImageMagick, netpbm)" >&2; exit 1; }
done
out=tests/fixtures/depths
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
strip="-define png:exclude-chunks=date,time"

# 64 x 48: red across, green down, blue against both, and a block of white
# and one of black so that the ends of the scale are there.
convert -size 64x48 xc:black -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' -channel B -fx '1-(i+j)/(w+h-2)' \
  +channel -fill white -draw 'rectangle 4,4 11,11' -fill black -draw 'rectangle 52,36 59,43' -depth 8 $strip "$tmp/colour.png"
convert "$tmp/colour.png" ppm:"$tmp/colour.ppm"
convert "$tmp/colour.png" -colorspace gray pgm:"$tmp/gray.pgm"

# ---- Netpbm at depths other than 8 and 16 bits --------------------------
for maxval in 1 15 4095; do
  pamdepth "$maxval" "$tmp/gray.pgm" >"$out/gray-$maxval.pgm"
  pamdepth "$maxval" "$tmp/colour.ppm" >"$out/colour-$maxval.ppm"
done
# Plain (text) samples read by the same scale.
pnmtoplainpnm "$out/gray-15.pgm" >"$out/gray-15-plain.pgm"
pnmtoplainpnm "$out/colour-4095.ppm" >"$out/colour-4095-plain.ppm"
# A PBM is always 0 and 1; a PGM of maxval 1 is its grey twin (1 is white).
convert "$tmp/gray.pgm" -threshold 50% pbm:"$out/bilevel.pbm"

# ---- PNG with alpha -----------------------------------------------------
# Alpha across, so that each column has its own coverage; at 16 bits the
# alpha's low byte differs from its high byte, so that a reader that takes
# the wrong byte of a sample, or the wrong stride, shows it.
convert "$tmp/colour.png" -depth 16 -alpha set -channel A -fx 'i/(w-1)*0.9+0.05+j/h*0.003' +channel \
  $strip PNG64:"$out/rgba16.png"
convert "$tmp/colour.png" -colorspace gray -type grayscale -depth 16 -alpha set -channel A \
  -fx 'i/(w-1)*0.9+0.05+j/h*0.003' +channel -define png:color-type=4 -define png:bit-depth=16 $strip "$out/gray-alpha16.png"
ls -l "$out"
