#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The compact mode's size (2) against the plain mode (0) with the Windows
# libraries under Wine, for the same 20 fax and 20 JPEG pages as
# bench/engine_sizes.sh. Vornex.dll has no libtiff or libjpeg, so it keeps
# image bytes as they are: only the plain objects shrink (object stream and
# cross-reference stream), and the ratio stays just under 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[ -f build-windows/bin/Vornex.dll ] || scripts/test-windows.sh >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

i686-w64-mingw32-gcc -O2 -Iinclude -Ibuild-windows/include bench/engine_sizes_driver.c -Lbuild-windows -lPellucid -o "$tmp/driver.exe"
cp build-windows/bin/Pellucid.dll build-windows/bin/Vornex.dll "$tmp/"

bench/make_size_pages.sh "$tmp"
fax=() jpeg=()
for i in $(seq -w 1 20); do
  fax+=("Z:$tmp/fax$i.tif")
  jpeg+=("Z:$tmp/page$i.jpg")
done

export WINEPREFIX="$root/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
run() { wine "$tmp/driver.exe" "$@" </dev/null; }
run "Z:$tmp/fax0.pdf" 0 2 1728 2200 200 "${fax[@]}"
run "Z:$tmp/fax2.pdf" 2 2 1728 2200 200 "${fax[@]}"
run "Z:$tmp/jpeg0.pdf" 0 1 1275 1650 150 "${jpeg[@]}"
run "Z:$tmp/jpeg2.pdf" 2 1 1275 1650 150 "${jpeg[@]}"

size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '%-28s %12s %12s %8s\n' "20 pages, Windows" "mode 0" "mode 2" "ratio"
printf '%-28s %12d %12d %8s\n' "fax (Group 3 1-D, 200 dpi)" "$(size "$tmp/fax0.pdf")" "$(size "$tmp/fax2.pdf")" \
  "$(ratio "$(size "$tmp/fax2.pdf")" "$(size "$tmp/fax0.pdf")")"
printf '%-28s %12d %12d %8s\n' "JPEG (standard tables)" "$(size "$tmp/jpeg0.pdf")" "$(size "$tmp/jpeg2.pdf")" \
  "$(ratio "$(size "$tmp/jpeg2.pdf")" "$(size "$tmp/jpeg0.pdf")")"
echo "(ratio: mode 2 size / mode 0 size; image bytes unchanged in both)"
