#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: build the same 200- and 2,000-page documents from JPEG pages
# with `pellucid create`, with img2pdf, and by copying the same bytes with
# cat; print wall time and peak memory of each and the ratios. A second page
# size, four times the bytes, shows whether peak memory follows the images.
#
#   bench/create_vs_others.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in img2pdf convert /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Twenty distinct scanned-looking pages per size, reused in turn.
make_pages() {  # SIZE DPI DIR
  mkdir -p "$3"
  for i in $(seq 1 20); do
    convert -size "$1" plasma:fractal -seed "$i" -blur 0x1 -quality 80 -density "$2" -units PixelsPerInch \
      "$3/src-$i.jpg" 2>/dev/null
  done
}
make_pages 1700x2200 200 "$work/normal"
make_pages 3400x4400 400 "$work/large"

# Prints "seconds peak_kib" of the best of three runs (by time).
measure() {
  local best=""
  for _ in 1 2 3; do
    rm -f "$work/out.pdf"
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null
    read -r secs kib < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < ${best%% *})}"; then best="$secs $kib"; fi
  done
  echo "$best"
}

ratio() { awk "BEGIN{ if ($2 == 0) print \"-\"; else printf \"%.2f\", $1 / $2 }"; }

printf "%-7s %-6s %10s | %-22s | %-22s | %-22s | %9s %9s\n" pages size MB "pellucid s / peak MiB" "img2pdf s / peak MiB" "cat s / peak MiB" "vs cat" "img2pdf/"
for size in normal large; do
  for n in 200 2000; do
    files=()
    for i in $(seq 1 "$n"); do files+=("$work/$size/src-$(( (i - 1) % 20 + 1 )).jpg"); done
    mb=$(cat "${files[@]}" | wc -c | awk '{printf "%.0f", $1 / 1048576}')
    cat "${files[@]}" > /dev/null  # warm the page cache
    read -r p_s p_k < <(measure "$tool" create --dpi 200 "$work/out.pdf" "${files[@]}")
    read -r i_s i_k < <(measure img2pdf -o "$work/out.pdf" "${files[@]}")
    read -r c_s c_k < <(measure sh -c 'cat "$@" > "'"$work"'/out.pdf"' sh "${files[@]}")
    printf "%-7s %-6s %10s | %8s s %9.1f MiB | %8s s %9.1f MiB | %8s s %9.1f MiB | %8sx %8sx\n" \
      "$n" "$size" "$mb" "$p_s" "$(ratio "$p_k" 1024)" "$i_s" "$(ratio "$i_k" 1024)" "$c_s" "$(ratio "$c_k" 1024)" \
      "$(ratio "$p_s" "$c_s")" "$(ratio "$i_s" "$p_s")"
  done
done
echo
echo "vs cat: pellucid time / cat time (target <= 1.5); img2pdf/: img2pdf time / pellucid time (target >= 10)."
echo "Peak memory of pellucid should not grow from the normal to the large pages (4x the bytes)."
