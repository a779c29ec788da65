#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Whether the compact mode's one lossless JPEG pass should write progressive
# or baseline scans: the size of each file after `jpegtran -optimize` and
# after `jpegtran -optimize -progressive` (the same coefficients, the same
# optimised Huffman coding the engine uses), and how often each wins.
#   bench/jpeg_scan_order.sh JPEG...
set -euo pipefail
command -v jpegtran >/dev/null || { echo "needs jpegtran (libjpeg-turbo-progs)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=0 progressive_wins=0 baseline_wins=0 base_total=0 prog_total=0 orig_total=0 worst=0
# What the engine keeps is the smaller of the transcoded file and the
# original; a second, baseline pass pays only where it beats both.
pays=0 paid=0
for f in "$@"; do
  jpegtran -optimize -copy none "$f" > "$tmp/b.jpg"
  jpegtran -optimize -progressive -copy none "$f" > "$tmp/p.jpg"
  o=$(stat -c %s "$f") b=$(stat -c %s "$tmp/b.jpg") p=$(stat -c %s "$tmp/p.jpg")
  files=$((files + 1)) orig_total=$((orig_total + o)) base_total=$((base_total + b)) prog_total=$((prog_total + p))
  if [ "$p" -le "$b" ]; then progressive_wins=$((progressive_wins + 1)); else
    baseline_wins=$((baseline_wins + 1))
    echo "baseline smaller: $f ($o bytes): baseline $b, progressive $p"
    [ $((p - b)) -gt "$worst" ] && worst=$((p - b))
  fi
  kept=$(( p < o ? p : o ))
  if [ "$b" -lt "$kept" ]; then pays=$((pays + 1)) paid=$((paid + kept - b)); fi
done
echo "files: $files; progressive smaller or equal: $progressive_wins; baseline smaller: $baseline_wins"
echo "files where a second, baseline pass would beat both the progressive file and the original: $pays ($paid bytes in all)"
awk -v o="$orig_total" -v b="$base_total" -v p="$prog_total" -v w="$worst" 'BEGIN {
  printf "original %d bytes; optimised baseline %d (%.2f %%); optimised progressive %d (%.2f %%)\n", o, b, 100 * b / o, p, 100 * p / o
  printf "progressive against baseline: %.2f %% smaller; the most baseline is smaller than progressive on one file: %d bytes\n", 100 * (b - p) / b, w }'
