#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed fixtures of the append tests (tests/fixtures/append-*):
#   append-library.pdf  two JPEG pages written by this library's tool
#   append-qpdf.pdf     the same rewritten by qpdf (its own numbering, a
#                       one-line trailer, /ID)
#   append-gs.pdf       the same rewritten by Ghostscript's pdfwrite
#   append-qpdf-lf.pdf  qpdf's file as qpdf wrote it, every line ending in LF
#   append-fax.tif      a single-strip CCITT Group 3 (1-D) fax page
# The update reads only CR LF tails, and qpdf and Ghostscript end lines with
# LF, so their last cross-reference section and trailer are rewritten to
# CR LF: an entry's "space LF" becomes CR LF (still 20 bytes) and the other
# lines gain a CR. The section is the last thing in the file, so no object
# moves and startxref stays right.
# Needs the built tool (scripts/build.sh), qpdf, gs, ImageMagick, libtiff.
# Run it again only to change the fixtures; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/bin/pellucid
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for c in qpdf gs convert tiffset python3; do
  command -v "$c" >/dev/null || { echo "needs $c" >&2; exit 1; }
done
out=tests/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The tail from the last cross-reference section on, in CR LF.
crlf_tail() {  # IN OUT
  python3 - "$1" "$2" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
start = int(re.findall(rb'startxref\s+(\d+)', data)[-1])
assert data[start:start + 4] == b'xref', 'startxref does not point at an xref table'
head, tail = data[:start], data[start:]
tail = tail.replace(b'\r\n', b'\n').replace(b' \n', b'\n').replace(b'\n', b'\r\n')
# A cross-reference entry keeps its 20 bytes: ten digits, five, a letter, CR LF.
tail = re.sub(rb'(\d{10} \d{5} [fn])\r\n', rb'\1\r\n', tail)
open(sys.argv[2], 'wb').write(head + tail)
PY
}

# Two small pages that differ in colour and shape, so a page in the wrong
# place shows.
convert -size 60x80 xc:'#d03020' -fill '#2040c0' -draw "rectangle 10,10 40,50" -strip -quality 85 "$tmp/p1.jpg"
convert -size 60x80 xc:'#20a040' -fill '#f0e010' -draw "circle 30,40 30,70" -strip -quality 85 "$tmp/p2.jpg"
"$tool" create --overwrite --dpi 20 --date 2024-03-01T10:20:30+01:00 "$out/append-library.pdf" \
  "$tmp/p1.jpg" "$tmp/p2.jpg"

# qpdf warns about the library's /Size convention and exits 3.
qpdf --object-streams=disable --deterministic-id "$out/append-library.pdf" "$tmp/qpdf.pdf" || [ $? -eq 3 ]
cp "$tmp/qpdf.pdf" "$out/append-qpdf-lf.pdf"
crlf_tail "$tmp/qpdf.pdf" "$out/append-qpdf.pdf"

SOURCE_DATE_EPOCH=1709284830 gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 \
  -sOutputFile="$tmp/gs.pdf" "$out/append-library.pdf"
crlf_tail "$tmp/gs.pdf" "$out/append-gs.pdf"

# ImageMagick writes Group 3 with byte-aligned EOLs (T4Options 4) in one
# strip, and a page number that the fax locator refuses: libtiff's tiffset
# drops it.
convert -size 160x120 xc:white -fill black -draw "rectangle 20,20 80,60" -draw "circle 120,80 120,110" \
  -monochrome -density 100 -units PixelsPerInch -compress Fax -define quantum:polarity=min-is-white \
  -define tiff:rows-per-strip=120 "$out/append-fax.tif"
tiffset -u 297 "$out/append-fax.tif"
ls -l "$out"/append-*
