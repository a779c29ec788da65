#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Whether the compact mode's one lossless JPEG pass should write progressive
# or baseline scans: the size of each file after `jpegtran -optimize` and
# after `jpegtran -optimize -progressive` (the same coefficients, the same
# optimised Huffman coding the engine uses), and how often each wins.
# Beside them a cheaper progressive order, spectral selection only (the DC
# scan, then each component's coefficients 1-63 in one scan, no successive
# approximation: fewer scans to gather statistics for and code), with the
# CPU time (user + system) each order takes over all the files.
#   bench/jpeg_scan_order.sh JPEG...
set -euo pipefail
command -v jpegtran >/dev/null || { echo "needs jpegtran (libjpeg-turbo-progs)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files=0 progressive_wins=0 baseline_wins=0 base_total=0 prog_total=0 orig_total=0 worst=0
# What the engine keeps is the smaller of the transcoded file and the
# original; a second, baseline pass pays only where it beats both.
pays=0 paid=0
printf '0,1,2: 0-0, 0, 0;\n0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n' > "$tmp/spectral3.txt"
printf '0: 0-0, 0, 0;\n0: 1-63, 0, 0;\n' > "$tmp/spectral1.txt"
spectral_total=0 spectral_larger=0
TIMEFORMAT='%U %S'
timed() {  # OUT COMMAND...: runs it, adding its CPU seconds to $tmp/cpu-OUT
  local out=$1; shift
  { time "$@" > "$tmp/$out.jpg" 2> /dev/null; } 2>> "$tmp/cpu-$out"
}
for f in "$@"; do
  timed b jpegtran -optimize -copy none "$f"
  timed p jpegtran -optimize -progressive -copy none "$f"
  # Three components, or one (grey): the script names the components.
  timed s jpegtran -optimize -scans "$tmp/spectral3.txt" -copy none "$f" ||
    timed s jpegtran -optimize -scans "$tmp/spectral1.txt" -copy none "$f"
  o=$(stat -c %s "$f") b=$(stat -c %s "$tmp/b.jpg") p=$(stat -c %s "$tmp/p.jpg") sp=$(stat -c %s "$tmp/s.jpg")
  spectral_total=$((spectral_total + sp))
  [ "$sp" -gt "$p" ] && spectral_larger=$((spectral_larger + 1))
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
cpu() { awk '{ t += $1 + $2 } END { printf "%.2f", t }' "$tmp/cpu-$1"; }
awk -v p="$prog_total" -v s="$spectral_total" -v n="$spectral_larger" -v f="$files" 'BEGIN {
  printf "spectral selection only: %d bytes, %.2f %% larger than the simple progression; larger on %d of %d files\n", s, 100 * (s - p) / p, n, f }'
echo "CPU seconds over all files: baseline $(cpu b), simple progression $(cpu p), spectral selection only $(cpu s)"
