#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: 200 three-page Group 4 faxes and 200 PNG scans (letter size at
# 200 dpi) made into one PDF each with `pellucid create`, with img2pdf, with
# tiff2pdf (the faxes, joined into one TIFF beforehand, untimed), and by
# copying the same bytes with cat (and with cat followed by the flush to
# disk the tool makes before it publishes a document); prints wall time and
# peak memory of each
# and the ratios. Both kinds are passthrough pages: the coded data is
# copied, not re-encoded.
#
#   bench/image_files_vs_others.sh [BUILD_DIR] [COUNT]   (default: build 200)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-200}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in img2pdf tiff2pdf tiffcp convert /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Twenty distinct inputs of each kind, reused in turn: scanned-looking
# blotches, thresholded to black and white for the faxes.
for i in $(seq 1 20); do
  for p in 1 2 3; do
    convert -size 1700x2200 plasma:fractal -seed "$(( i * 3 + p ))" -blur 0x2 -colorspace gray -threshold 50% \
      -type bilevel "$work/p$p.png" 2>/dev/null
  done
  convert "$work/p1.png" "$work/p2.png" "$work/p3.png" -compress group4 -density 200 -units PixelsPerInch \
    "$work/fax-$i.tif"
  convert -size 1700x2200 plasma:fractal -seed "$(( 100 + i ))" -blur 0x1 -depth 8 -density 200 -units PixelsPerInch \
    -define png:exclude-chunks=date,time PNG24:"$work/scan-$i.png" 2>/dev/null
done

# Prints "seconds peak_kib" of the best of three runs (by time).
measure() {
  local best=""
  for _ in 1 2 3; do
    rm -f "$work/out.pdf"
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2>&1
    read -r secs kib < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < ${best%% *})}"; then best="$secs $kib"; fi
  done
  echo "$best"
}
ratio() { awk "BEGIN{ if ($2 == 0) print \"-\"; else printf \"%.2f\", $1 / $2 }"; }
mib() { awk "BEGIN{ printf \"%.1f\", $1 / 1024 }"; }

printf "%-16s %7s %6s | %-20s | %-20s | %-20s | %-20s | %8s | %7s %7s %9s %9s\n" input pages MB "pellucid s / MiB" \
  "img2pdf s / MiB" "tiff2pdf s / MiB" "cat s / MiB" "+sync s" "vs cat" "vs +sync" "img2pdf/" "tiff2pdf/"
for kind in fax scan; do
  files=()
  for i in $(seq 1 "$count"); do
    [ "$kind" = fax ] && files+=("$work/fax-$(( (i - 1) % 20 + 1 )).tif") || files+=("$work/scan-$(( (i - 1) % 20 + 1 )).png")
  done
  if [ "$kind" = fax ]; then pages=$(( ${#files[@]} * 3 )); else pages=${#files[@]}; fi
  mb=$(cat "${files[@]}" | wc -c | awk '{printf "%.1f", $1 / 1048576}')
  cat "${files[@]}" > /dev/null  # warm the page cache
  read -r p_s p_k < <(measure "$tool" create --overwrite "$work/out.pdf" "${files[@]}")
  read -r i_s i_k < <(measure img2pdf -o "$work/out.pdf" "${files[@]}")
  t_s=- t_k=0
  if [ "$kind" = fax ]; then
    tiffcp "${files[@]}" "$work/all.tif"
    read -r t_s t_k < <(measure tiff2pdf -o "$work/out.pdf" "$work/all.tif")
  fi
  read -r c_s c_k < <(measure sh -c 'cat "$@" > "'"$work"'/out.pdf"' sh "${files[@]}")
  read -r cs_s _ < <(measure sh -c 'cat "$@" > "'"$work"'/out.pdf" && sync "'"$work"'/out.pdf"' sh "${files[@]}")
  printf "%-16s %7s %6s | %8s s %7s MiB | %8s s %7s MiB | %8s s %7s MiB | %8s s %7s MiB | %6s s | %6sx %7sx %8sx %8sx\n" \
    "$count $kind files" "$pages" "$mb" "$p_s" "$(mib "$p_k")" "$i_s" "$(mib "$i_k")" "$t_s" "$(mib "$t_k")" \
    "$c_s" "$(mib "$c_k")" "$cs_s" "$(ratio "$p_s" "$c_s")" "$(ratio "$p_s" "$cs_s")" "$(ratio "$i_s" "$p_s")" \
    "$([ "$t_s" = - ] && echo - || ratio "$t_s" "$p_s")"
done
echo
echo "vs cat, vs +sync: pellucid time / cat's, without and with the flush to disk pellucid makes (target <= 1.5);"
echo "img2pdf/, tiff2pdf/: their time (no flush) / pellucid's (target >= 10)."
