#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The pages of the engine speed benchmark, into DIR:
#   scanNNN.jpg  2480 x 3508 at 300 dpi (A4), quality 85, the standard
#                Huffman tables a scanner writes; four kinds of page in turn
#                (a typed letter, a letter with a photo, a magazine page that
#                is mostly photo, a grey form), each with its own noise, text
#                and picture seeds;
#   faxNNN.tif   CCITT Group 3 one-dimensional, 1728 x 2200 at 200 dpi.
#   bench/make_scan_pages.sh DIR [COUNT]      (COUNT defaults to 200)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1 count=${2:-200}
mkdir -p "$dir"
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))

scan() {  # DIR NUMBER
  local out n kind bg lines
  out=$(printf '%s/scan%03d.jpg' "$1" "$2") n=$2 kind=$(( $2 % 4 ))
  [ -s "$out" ] && return 0
  bg=('#f4f1e8' '#f7f5ef' '#ebe6da' '#f0f0f0')
  lines=()
  for l in $(seq 0 $(( kind == 2 ? 6 : 38 ))); do
    lines+=(-draw "text 180,$(( 260 + l * 80 )) 'Page $n, line $l: the quick brown fox jumps over the lazy dog $(( n * 37 + l ))'")
  done
  local picture=()
  case $kind in
    1) picture=(\( -size 1300x900 -seed "$n" plasma:'#2050a0-#d09050' -blur 0x3 \) -geometry +590+2300 -composite) ;;
    2) picture=(\( -size 2200x2600 -seed "$n" plasma:fractal -blur 0x2 \) -geometry +140+800 -composite) ;;
  esac
  convert -size 2480x3508 "xc:${bg[$kind]}" -seed "$n" -attenuate 0.3 +noise Gaussian \
    "${picture[@]}" -fill '#1a1a1a' -font DejaVu-Sans -pointsize 34 "${lines[@]}" \
    $([ "$kind" = 3 ] && echo -colorspace Gray) \
    -define jpeg:optimize-coding=false -quality 85 -sampling-factor 2x2 \
    -density 300 -units PixelsPerInch "$out"
}

fax() {  # DIR NUMBER
  local out
  out=$(printf '%s/fax%03d.tif' "$1" "$2")
  [ -s "$out" ] && return 0
  tests/engine/make_fax_tiff.sh "$out" 1728 2200 200 "Fax page $2 of the engine benchmark"
}
export -f scan fax

seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'scan "$0" {}' "$dir"
seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'fax "$0" {}' "$dir"
