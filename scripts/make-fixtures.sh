#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed sample pages and test images from a known picture with
# ImageMagick. Run it again only to change them; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v convert >/dev/null || { echo "needs ImageMagick (convert)" >&2; exit 1; }

# The known picture: colour gradients with hard-edged blocks, so that a wrong
# colour space or a misplaced image shows in the pixels.
picture() {  # WIDTH HEIGHT OUT
  convert -size "$1x$2" gradient:'#d03020-#2040c0' \
    \( -size "$1x$2" gradient:'#ffffff-#000000' -rotate 90 -resize "$1x$2!" \) \
    -compose multiply -composite \
    -fill '#20a040' -draw "rectangle $(( $1/8 )),$(( $2/8 )) $(( $1*3/8 )),$(( $2*3/8 ))" \
    -fill '#f0e010' -draw "circle $(( $1*5/8 )),$(( $2*5/8 )) $(( $1*5/8 )),$(( $2*13/16 ))" \
    -fill black -draw "rectangle $(( $1/2 )),$(( $2/16 )) $(( $1*15/16 )),$(( $2/8 ))" \
    "$3"
}

mkdir -p tests/fixtures samples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Test images: small, with resolutions stated in the files.
picture 240 320 "$tmp/picture.png"
convert "$tmp/picture.png" -strip -quality 92 -density 100 -units PixelsPerInch tests/fixtures/rgb.jpg
convert "$tmp/picture.png" -strip -colorspace Gray -quality 92 -density 150 -units PixelsPerInch tests/fixtures/gray.jpg
convert "$tmp/picture.png" -strip -colorspace CMYK -quality 92 -density 100 -units PixelsPerInch tests/fixtures/cmyk.jpg
# No resolution in the file at all.
convert "$tmp/picture.png" -strip -quality 92 -units Undefined -density 0 tests/fixtures/no-density.jpg

# Plain pages of the sizes the byte-for-byte document tests write: every
# page's JPEG states its own pixel size, which must be the caller's.
for size in 2480x3508 100x100 1700x2200; do
  convert -size "$size" xc:'#4070b0' -strip -quality 50 -density 300 -units PixelsPerInch "tests/fixtures/page-$size.jpg"
done

# Sample pages for the main job: letter-sized pages at 100 dpi.
picture 850 1100 "$tmp/page.png"
convert "$tmp/page.png" -strip -quality 80 -density 100 -units PixelsPerInch samples/page-1-colour.jpg
convert "$tmp/page.png" -strip -flop -colorspace Gray -quality 80 -density 100 -units PixelsPerInch samples/page-2-gray.jpg
ls -l tests/fixtures samples
