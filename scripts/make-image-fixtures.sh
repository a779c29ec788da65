#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed image-file test inputs in tests/fixtures/images/, each
# with the tool people make such files with: ImageMagick, libtiff's tiffcp
# and tiffsplit, Ghostscript's tiffg3, tiffg4 and tiff24nc devices, netpbm,
# and exiftool for the orientation tags. Run it again only to change them;
# the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in convert tiffcp tiffsplit tiffset gs exiftool pnmtoplainpnm pnmtotiff pamdepth od; do
  command -v "$tool" >/dev/null || { echo "needs $tool (ImageMagick, libtiff-tools, Ghostscript, netpbm, exiftool)" >&2; exit 1; }
done
out=tests/fixtures/images
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
strip="-define png:exclude-chunks=date,time"

# The bilevel picture of the fax tests (300 x 212), and a colour picture
# that no turn or mirror maps onto itself: a gradient, blocks of colour in
# three corners and a white-on-black mark near the top left.
bw=tests/fixtures/fax-picture.png
colour() {  # WIDTH HEIGHT OUT
  local w=$1 h=$2
  convert -size "${w}x${h}" gradient:'#2060c0-#f0e0a0' +antialias \
    -fill '#d02020' -draw "rectangle 0,0 $(( w/4 )),$(( h/5 ))" \
    -fill '#20a040' -draw "rectangle $(( w*3/4 )),$(( h*4/5 )) $(( w-1 )),$(( h-1 ))" \
    -fill black -draw "rectangle $(( w*3/4 )),0 $(( w-1 )),$(( h/6 ))" \
    -fill white -draw "rectangle $(( w/16 )),$(( h/3 )) $(( w/6 )),$(( h/2 ))" \
    -fill '#000080' -draw "circle $(( w/2 )),$(( h/2 )) $(( w/2 + h/8 )),$(( h/2 ))" \
    -depth 8 $strip "$3"
}
colour 240 160 "$tmp/colour.png"
colour 120 80 "$tmp/small.png"

# ---- Fax TIFF ----------------------------------------------------------
convert "$bw" -compress fax -density 200 -units PixelsPerInch "$tmp/fax.tif"
# ImageMagick's own fax files: PageNumber 0 of 1, Software, DateTime.
convert "$bw" -compress fax -density 200 -units PixelsPerInch "$out/im-g3.tif"
convert "$bw" -compress group4 -density 200 -units PixelsPerInch "$out/im-g4.tif"
# A three-page Group 4 fax as ImageMagick writes it (PageNumber 0-2 of 3).
convert "$bw" \( "$bw" -flop \) \( "$bw" -flip \) -compress group4 -density 200 -units PixelsPerInch "$out/im-g4-3pages.tif"
# Standard fax resolution, 204 x 98 pixels per inch: the page keeps its shape.
convert "$bw" -compress fax -density 204x98 -units PixelsPerInch "$out/im-g3-204x98.tif"
# libtiff's encoders: one strip of each coding, and several strips.
tiffcp -c g3:2d -r 10000 "$tmp/fax.tif" "$out/g3-2d.tif"
tiffcp -c g3:2d:fill -r 10000 "$tmp/fax.tif" "$out/g3-2d-fill.tif"
tiffcp -c g3:1d -f lsb2msb -r 16 "$tmp/fax.tif" "$out/g3-1d-strips-lsb.tif"
tiffcp -c g3:1d:fill -r 16 "$tmp/fax.tif" "$out/g3-1d-fill-strips.tif"
tiffcp -c g3:2d -r 16 "$tmp/fax.tif" "$out/g3-2d-strips.tif"
tiffcp -c g4 -r 16 "$tmp/fax.tif" "$out/g4-strips.tif"
tiffcp -c g4 -B -f lsb2msb -r 10000 "$tmp/fax.tif" "$out/g4-bigendian-lsb.tif"
tiffcp -c g3:1d -B -r 10000 "$tmp/fax.tif" "$out/g3-bigendian.tif"
# Modified Huffman (no line ends): re-encoded.
tiffcp -c none "$tmp/fax.tif" "$tmp/fax-none.tif"
convert "$bw" -compress RLE -density 200 -units PixelsPerInch "$tmp/rle.tif" 2>/dev/null || true
# Bilevel pages that are not fax coded: re-encoded as Group 4.
tiffcp -c none "$tmp/fax.tif" "$out/bilevel-none.tif"
tiffcp -c packbits "$tmp/fax.tif" "$out/bilevel-packbits.tif"
convert "$bw" pbm:"$tmp/bw.pbm"
pnmtotiff -minisblack -lzw -xresolution 300 -yresolution 300 "$tmp/bw.pbm" >"$out/bilevel-minisblack-lzw.tif" 2>/dev/null
# A page split off a multi-page file by tiffsplit.
tiffsplit "$out/im-g4-3pages.tif" "$tmp/split-"
cp "$tmp/split-aab.tif" "$out/tiffsplit-page2.tif"

# Ghostscript's fax and colour devices from one PostScript page.
convert "$bw" -negate pbm:"$tmp/picture.pbm"
{
  printf '%%!PS\n<< /PageSize [108 76.32] >> setpagedevice\n/row 38 string def\n108 76.32 scale\n'
  printf '300 212 1 [300 0 0 -212 0 212] {currentfile row readhexstring pop} image\n'
  tail -c $(( 38 * 212 )) "$tmp/picture.pbm" | od -An -v -tx1 | tr -d ' \n' | fold -w 76
  printf '\nshowpage\n'
} >"$tmp/picture.ps"
gs -q -dSAFER -sDEVICE=tiffg4 -r200 -dMaxStripSize=0 -o "$out/gs-tiffg4.tif" "$tmp/picture.ps"
gs -q -dSAFER -sDEVICE=tiffg4 -r200 -dMaxStripSize=1000 -o "$out/gs-tiffg4-strips.tif" "$tmp/picture.ps"
gs -q -dSAFER -sDEVICE=tiffg3 -r200 -dMaxStripSize=1000 -o "$out/gs-tiffg3-strips.tif" "$tmp/picture.ps"
gs -q -dSAFER -sDEVICE=tiff24nc -r200 -o "$out/gs-tiff24nc.tif" "$tmp/picture.ps"

# ---- Other TIFF --------------------------------------------------------
c="$tmp/colour.png"
convert "$c" -type TrueColor -compress lzw -density 300 -units PixelsPerInch "$out/rgb-lzw.tif"
convert "$c" -type TrueColor -compress none -density 150 -units PixelsPerInch "$out/rgb-none.tif"
convert "$c" -type TrueColor -depth 16 -compress zip -density 150 -units PixelsPerInch "$out/rgb16-deflate.tif"
convert "$c" -colorspace gray -compress rle -density 150 -units PixelsPerInch "$out/gray-packbits.tif"
convert "$c" -colorspace gray -depth 16 -compress lzw -density 150 -units PixelsPerInch "$out/gray16-lzw.tif"
convert "$c" -colors 16 -type palette -compress lzw -density 150 -units PixelsPerInch "$out/palette-lzw.tif"
convert "$c" -colorspace cmyk -compress lzw -density 150 -units PixelsPerInch "$out/cmyk-lzw.tif"
convert "$c" -alpha set -channel A -fx 'i/w' +channel -compress zip -density 150 -units PixelsPerInch "$out/rgba-deflate.tif"
tiffcp -c none -p separate "$out/rgb-none.tif" "$out/rgb-planar.tif"
tiffcp -c jpeg:90 -r 10000 "$out/rgb-none.tif" "$out/jpeg-in-tiff.tif"
tiffcp -c jpeg:90 -r 16 "$out/rgb-none.tif" "$out/jpeg-in-tiff-strips.tif"
# Tiled: whole tiles larger than the page, and 64 x 64 tiles that the
# page's edges cut, of each compression, plane layout and kind.
convert "$c" -type TrueColor -compress lzw -define tiff:tile-geometry=64x64 "$out/rgb-tiled.tif"
tiffcp -t -w 256 -l 256 -c none "$out/rgb-none.tif" "$out/rgb-tiled-256.tif"
tiffcp -t -w 64 -l 64 -c lzw "$out/rgb-none.tif" "$out/rgb-tiled-lzw.tif"
tiffcp -t -w 256 -l 256 -c zip "$out/gray16-lzw.tif" "$out/gray16-tiled-zip.tif"
tiffcp -t -w 64 -l 64 -c zip "$out/gray16-lzw.tif" "$out/gray16-tiled-zip-64.tif"
tiffcp -t -w 256 -l 256 -c jpeg:90 "$out/rgb-none.tif" "$out/jpeg-tiled.tif"
tiffcp -t -w 64 -l 64 -c jpeg:90 "$out/rgb-none.tif" "$out/jpeg-tiled-64.tif"
tiffcp -t -w 64 -l 64 -c zip "$out/rgba-deflate.tif" "$out/rgba-tiled.tif"
tiffcp -t -w 64 -l 64 -c lzw -p separate "$out/rgb-none.tif" "$out/rgb-planar-tiled.tif"
tiffcp -t -w 64 -l 64 -c g4 "$out/bilevel-none.tif" "$out/bilevel-tiled-g4.tif"
tiffcp -t -w 64 -l 64 -c lzw "$out/palette-lzw.tif" "$out/palette-tiled.tif"
# Refused, with a plain description.
convert "$c" -type TrueColor -depth 12 -compress none "$out/rgb12.tif" 2>/dev/null
convert "$out/rgb-none.tif" -define quantum:format=floating-point -depth 32 -compress zip -define tiff:predictor=1 \
  "$out/rgb-float.tif"

# ---- PNG ---------------------------------------------------------------
convert "$c" -density 300 -units PixelsPerInch $strip PNG24:"$out/rgb.png"
convert "$c" -colorspace gray -type grayscale -define png:color-type=0 -define png:bit-depth=8 $strip "$out/gray.png"
convert "$c" -colorspace gray -type grayscale -depth 16 $strip "$out/gray16.png"
convert "$c" -depth 16 $strip PNG48:"$out/rgb16.png"
convert "$c" -colors 16 $strip PNG8:"$out/palette.png"
convert "$bw" $strip PNG:"$out/bilevel.png"
convert "$c" -interlace PNG $strip PNG24:"$out/interlaced.png"
convert "$c" -alpha set -channel A -fx 'i/w' +channel $strip PNG32:"$out/rgba.png"
convert "$c" -colorspace gray -type grayscale -alpha set -channel A -fx 'j/h' +channel $strip PNG:"$out/gray-alpha.png"
convert "$c" -transparent '#d02020' -colors 16 $strip PNG8:"$out/palette-trns.png"
convert "$c" -profile /usr/share/color/icc/ghostscript/srgb.icc $strip PNG24:"$out/rgb-icc.png"

# ---- Netpbm (scanimage writes PBM, PGM and PPM) -------------------------
convert "$bw" pbm:"$out/scan.pbm"
pnmtoplainpnm "$out/scan.pbm" >"$out/scan-plain.pbm"
convert "$c" -colorspace gray pgm:"$out/scan.pgm"
convert "$c" ppm:"$out/scan.ppm"
convert "$c" -depth 16 ppm:"$out/scan16.ppm"
pamdepth 1023 "$out/scan.pgm" >"$out/scan-1023.pgm"
cat "$out/scan.pbm" "$out/scan.pbm" >"$out/two-pages.pbm"

# ---- JPEG with each EXIF orientation -----------------------------------
# The stored picture for orientation N is the upright one turned as the tag
# says it was taken, so that honouring the tag shows the upright picture.
turn=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate 270" "-transverse" "-rotate 90")
for n in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  convert "$tmp/small.png" ${turn[$n]} -quality 95 -density 72 -units PixelsPerInch "$out/orient-$n.jpg"
  exiftool -q -overwrite_original -n -Orientation=$n "$out/orient-$n.jpg"
done
cp "$tmp/small.png" "$out/orient-upright.png"
ls -l "$out"
