#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Size of the high-compression mode (2) against the plain mode (0) for the
# same 20 pages, once for fax pages and once for JPEG pages, with img2pdf's
# plain output of the JPEG pages for reference. Targets: at most 0.6 for fax
# pages, at most 0.95 for JPEG pages.
#
# The JPEG pages are written as scanner firmware usually writes them: the
# standard Huffman tables of the JPEG standard, not optimised ones.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/pellucid ] || scripts/build.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cc -O2 -Iinclude -Ibuild/include bench/engine_sizes_driver.c -Lbuild/bin -lpellucid -Wl,-rpath,"$(pwd)/build/bin" \
  -o "$tmp/driver"

bench/make_size_pages.sh "$tmp"
fax=() jpeg=()
for i in $(seq -w 1 20); do
  fax+=("$tmp/fax$i.tif")
  jpeg+=("$tmp/page$i.jpg")
done

size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

"$tmp/driver" "$tmp/fax0.pdf" 0 2 1728 2200 200 "${fax[@]}"
"$tmp/driver" "$tmp/fax2.pdf" 2 2 1728 2200 200 "${fax[@]}"
"$tmp/driver" "$tmp/jpeg0.pdf" 0 1 1275 1650 150 "${jpeg[@]}"
"$tmp/driver" "$tmp/jpeg2.pdf" 2 1 1275 1650 150 "${jpeg[@]}"
img2pdf -o "$tmp/img2pdf.pdf" "${jpeg[@]}" 2>/dev/null

printf '%-28s %12s %12s %8s %8s\n' "20 pages" "mode 0" "mode 2" "ratio" "target"
printf '%-28s %12d %12d %8s %8s\n' "fax (Group 3 1-D, 200 dpi)" "$(size "$tmp/fax0.pdf")" "$(size "$tmp/fax2.pdf")" \
  "$(ratio "$(size "$tmp/fax2.pdf")" "$(size "$tmp/fax0.pdf")")" "<= 0.6"
printf '%-28s %12d %12d %8s %8s\n' "JPEG (standard tables)" "$(size "$tmp/jpeg0.pdf")" "$(size "$tmp/jpeg2.pdf")" \
  "$(ratio "$(size "$tmp/jpeg2.pdf")" "$(size "$tmp/jpeg0.pdf")")" "<= 0.95"
printf '%-28s %12d %12s %8s\n' "JPEG, img2pdf for reference" "$(size "$tmp/img2pdf.pdf")" "-" \
  "$(ratio "$(size "$tmp/jpeg2.pdf")" "$(size "$tmp/img2pdf.pdf")")"
echo "(ratio: mode 2 size / mode 0 size; for img2pdf: mode 2 size / img2pdf size)"
