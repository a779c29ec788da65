#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The 20 fax and 20 JPEG pages of the size benchmarks, into DIR:
# faxNN.tif (G3 1-D, 1728 x 2200 at 200 dpi) and pageNN.jpg (1275 x 1650 at
# 150 dpi, standard Huffman tables, as scanner firmware usually writes them).
#   bench/make_size_pages.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
for i in $(seq -w 1 20); do
  tests/engine/make_fax_tiff.sh "$dir/fax$i.tif" 1728 2200 200 "Fax page $i of the benchmark"
  convert -size 1275x1650 gradient:'#f4f0e8-#e0d8c8' \
    -fill '#202020' -pointsize 28 \
    -draw "text 100,200 'Scanned page $i: a letter with text, a photo and a logo'" \
    -draw "text 100,260 'The quick brown fox jumps over the lazy dog, $i times.'" \
    \( -size 500x400 plasma:'#3060a0-#c08040' -seed "$i" \) -geometry +100+400 -composite \
    -fill '#a02020' -draw "circle 950,600 950,750" \
    -define jpeg:optimize-coding=false -quality 85 -sampling-factor 2x2 \
    -density 150 -units PixelsPerInch "$dir/page$i.jpg"
done
