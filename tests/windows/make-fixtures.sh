#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the fax pages of the documents compared between the Windows and the
# Linux library: single-strip CCITT Group 3 (1-D) TIFF files, one in each
# bit order. Run it again only to change them; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in convert tiffcp tiffset; do
  command -v $tool >/dev/null || { echo "needs $tool (ImageMagick, libtiff-tools)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert -size 200x100 xc:white -fill black -draw "rectangle 20,20 120,60" \
  -draw "circle 150,50 150,80" -draw "rectangle 10,80 60,90" -monochrome \
  -density 200 -units PixelsPerInch -compress Fax "$tmp/page.tif"
for order in lsb msb; do
  out=tests/fixtures/cross-fax-$order.tif
  fill=$([ $order = lsb ] && echo lsb2msb || echo msb2lsb)
  tiffcp -c g3:1d -r 100000 -f $fill "$tmp/page.tif" "$out"
  tiffset -u 297 "$out"  # no page number: one page per file
done
ls -l tests/fixtures/cross-fax-*.tif
