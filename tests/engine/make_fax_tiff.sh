#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes a single-strip CCITT Group 3 one-dimensional fax TIFF (little-endian,
# MinIsWhite, EOLs byte-padded) of a page with text and shapes:
#   make_fax_tiff.sh OUT.tif WIDTH HEIGHT DPI "TEXT"
# ImageMagick draws the page, tiffcp codes it; PageNumber is dropped and the
# inverted MinIsBlack bitmap relabelled MinIsWhite, as fax files are.
set -euo pipefail
out=$1 w=$2 h=$3 dpi=$4 text=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size "${w}x${h}" xc:white -fill black \
  -draw "rectangle $(( w/8 )),$(( h/11 )) $(( w*7/8 )),$(( h/11 + h/20 ))" \
  -pointsize $(( h/28 )) -draw "text $(( w/8 )),$(( h*3/11 )) '$text'" \
  -draw "text $(( w/8 )),$(( h*4/11 )) 'line two of the page, $text'" \
  -draw "circle $(( w/2 )),$(( h*7/11 )) $(( w/2 )),$(( h*7/11 + h/6 ))" \
  -monochrome "$tmp/page.pbm"
convert "$tmp/page.pbm" -negate -density "$dpi" -units PixelsPerInch -compress none "$tmp/raw.tif"
tiffcp -c g3:1d:fill -r "$h" "$tmp/raw.tif" "$out"
tiffset -u 297 "$out"
tiffset -s 262 0 "$out"
