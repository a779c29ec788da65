#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed fax TIFF test images and the fax sample page from a
# known black-and-white picture: ImageMagick draws it, libtiff's tiffcp
# encodes it as CCITT Group 3 in one strip (-r larger than the height).
# Run it again only to change them; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in convert tiffcp tiffset gs od; do
  command -v "$tool" >/dev/null || { echo "needs $tool (ImageMagick, libtiff-tools, Ghostscript)" >&2; exit 1; }
done

# The known picture: solid blocks, one-pixel lines in both directions, a
# diagonal and a ring, on a width that is not a whole number of bytes, so
# that a wrong bit order, alignment or column count shows in the pixels.
picture() {  # WIDTH HEIGHT OUT
  local w=$1 h=$2
  convert -size "${w}x${h}" xc:white +antialias -fill black -stroke none \
    -draw "rectangle $(( w/15 )),$(( h/10 )) $(( w/3 )),$(( h*4/10 ))" \
    -draw "rectangle $(( w*2/3 )),$(( h/20 )) $(( w*14/15 )),$(( h/20 + h/40 + 1 ))" \
    -draw "rectangle $(( w/2 )),$(( h/2 )) $(( w/2 + w/10 )),$(( h*9/10 ))" \
    -draw "line 0,$(( h*6/10 )) $(( w-1 )),$(( h*6/10 ))" \
    -draw "line $(( w*3/4 )),0 $(( w*3/4 )),$(( h-1 ))" \
    -draw "line $(( w/20 )),$(( h-2 )) $(( w*2/5 )),$(( h/2 ))" \
    -fill none -stroke black -strokewidth 3 \
    -draw "circle $(( w*4/5 )),$(( h*3/4 )) $(( w*4/5 )),$(( h*3/4 + h/8 ))" \
    -fill white -stroke none \
    -draw "rectangle $(( w/6 )),$(( h/5 )) $(( w/6 + 7 )),$(( h/5 + 7 ))" \
    -threshold 50% -type bilevel -define png:exclude-chunks=date,time "$3"
}

# tiffcp re-encodes a one-bit white-is-zero TIFF (ImageMagick's fax output)
# into one strip. ImageMagick writes PageNumber 0 of 1, which the library
# refuses, so each result has that tag removed or set to 0 of 0.
encode() {  # SOURCE OUT TIFFCP-ARGS...
  local src=$1 out=$2
  shift 2
  tiffcp "$@" "$src" "$out"
  tiffset -u PageNumber "$out"
}

mkdir -p tests/fixtures samples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Test images: 300 x 212 pixels at 200 pixels per inch.
picture 300 212 tests/fixtures/fax-picture.png
convert tests/fixtures/fax-picture.png -compress fax -density 200 -units PixelsPerInch "$tmp/source.tif"
f=tests/fixtures
one_strip="-r 10000"
# T4Options 0: no fill bits before the line ends.
encode "$tmp/source.tif" $f/fax-g3.tif -c g3:1d $one_strip
encode "$tmp/source.tif" $f/fax-g3-lsb.tif -c g3:1d -f lsb2msb $one_strip
# T4Options 4: fill bits so that every line end finishes a byte.
encode "$tmp/source.tif" $f/fax-g3-fill.tif -c g3:1d:fill $one_strip
tiffset -s PageNumber 0 0 $f/fax-g3-fill.tif
encode "$tmp/source.tif" $f/fax-g3-fill-lsb.tif -c g3:1d:fill -f lsb2msb $one_strip
# No T4Options at all, and no FillOrder in the first.
encode "$tmp/source.tif" $f/fax-g3-plain.tif -c g3:1d $one_strip
tiffset -u Group3Options $f/fax-g3-plain.tif
tiffset -u FillOrder $f/fax-g3-plain.tif
encode "$tmp/source.tif" $f/fax-g3-plain-lsb.tif -c g3:1d -f lsb2msb $one_strip
tiffset -u Group3Options $f/fax-g3-plain-lsb.tif

# Ghostscript's own fax writer: directory before the strip, a page subfile
# type and PageNumber 0 of 0. It paints the picture from a PostScript image
# at 200 pixels per inch on a page of exactly 300 x 212 pixels.
convert $f/fax-picture.png -negate pbm:"$tmp/picture.pbm"
{
  printf '%%!PS\n<< /PageSize [108 76.32] >> setpagedevice\n/row 38 string def\n108 76.32 scale\n'
  printf '300 212 1 [300 0 0 -212 0 212] {currentfile row readhexstring pop} image\n'
  tail -c $(( 38 * 212 )) "$tmp/picture.pbm" | od -An -v -tx1 | tr -d ' \n' | fold -w 76
  printf '\nshowpage\n'
} >"$tmp/picture.ps"
gs -q -dSAFER -sDEVICE=tiffg3 -r200 -o $f/fax-gs.tif "$tmp/picture.ps"

# Shapes the library refuses, for the tool's messages.
encode "$tmp/source.tif" $f/fax-g4.tif -c g4 $one_strip
encode "$tmp/source.tif" $f/fax-g3-strips.tif -c g3:1d:fill -r 32
encode "$tmp/source.tif" $f/fax-g3-bigendian.tif -c g3:1d:fill -B $one_strip
tiffcp -c g3:1d:fill $one_strip "$tmp/source.tif" "$tmp/source.tif" $f/fax-g3-pages.tif

# The sample fax page for the main job: letter size at 200 pixels per inch.
picture 1700 2200 "$tmp/page.png"
convert "$tmp/page.png" -compress fax -density 200 -units PixelsPerInch "$tmp/page.tif"
encode "$tmp/page.tif" samples/page-3-fax.tif -c g3:1d:fill -f lsb2msb $one_strip
ls -l $f/fax-* samples/*.tif
