#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Speed of the engine modes against the plain mode and the lossless limits,
# in one run: 200 A4 scans (2480 x 3508, 300 dpi, quality 85) and 200 fax
# pages (bench/make_scan_pages.sh), through modes 0, 2 (compact), 3 (secure)
# and 4 (PDF/A) with one engine thread and with all of them, beside
# `jpegtran -optimize` and `tiffcp -c g4` over the same files with
# `xargs -P` on all cores. Wall time, CPU time (user + system) and peak
# memory of each; then the ratios against the targets:
#   compact (all cores) <= 2 x parallel jpegtran (JPEG) / tiffcp (fax);
#   PDF/A and secure (all cores) <= 1.3 x mode 0;
#   compact and PDF/A output byte-identical on 1 and on all threads;
#   peak memory the same for 50 and for 200 pages.
#
#   bench/engine_speed.sh [BUILD_DIR [PAGES_DIR]]
#     (defaults: build, and a cache folder build/bench-pages)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
pages=${2:-$build/bench-pages}
[ -f "$build/bin/libpellucid.so" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in jpegtran tiffcp /usr/bin/time cc; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done
bench/make_scan_pages.sh "$pages" 200

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -Iinclude -I"$build/include" bench/engine_speed_driver.c -L"$build/bin" -lpellucid -Wl,-rpath,"$build/bin" -o "$tmp/driver"
cores=$(nproc)
jpeg=("$pages"/scan*.jpg) fax=("$pages"/fax*.tif)
cat "${jpeg[@]}" "${fax[@]}" > /dev/null  # warm the page cache

# "wall cpu peak_MiB" of a run: the best of three by wall time for runs
# under 20 seconds (the machine may be shared; short runs vary most).
measure() {
  local best="" line
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %U %S %M" -o "$tmp/time.txt" "$@" > /dev/null
    line=$(awk '{ printf "%.2f %.2f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$tmp/time.txt")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
    awk -v a="${line%% *}" 'BEGIN { exit !(a >= 20) }' && break
  done
  echo "$best"
}
declare -A wall cpu peak
row() {  # NAME COMMAND...
  local name=$1; shift
  read -r w c m < <(measure "$@")
  wall[$name]=$w cpu[$name]=$c peak[$name]=$m
  printf "%-34s %9s %9s %10s\n" "$name" "$w" "$c" "$m"
}

echo "engine speed, $(date -u +%FT%TZ), $cores cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-34s %9s %9s %10s\n" "200 pages" "wall s" "CPU s" "peak MiB"
for kind in jpeg fax; do
  if [ $kind = jpeg ]; then files=("${jpeg[@]}") args=(1 2480 3508 300); else files=("${fax[@]}") args=(2 1728 2200 200); fi
  row "$kind mode 0" "$tmp/driver" "$tmp/$kind-0.pdf" 0 "${args[@]}" "${files[@]}"
  for mode in 2 3 4; do
    for threads in 1 "$cores"; do
      VORNEX_THREADS=$threads row "$kind mode $mode, $threads thread(s)" \
        "$tmp/driver" "$tmp/$kind-$mode-$threads.pdf" "$mode" "${args[@]}" "${files[@]}"
    done
  done
  VORNEX_THREADS=$cores row "$kind mode 2, $cores threads, 50 pages" \
    "$tmp/driver" "$tmp/$kind-2-50.pdf" 2 "${args[@]}" "${files[@]:0:50}"
  mkdir -p "$tmp/$kind-limit"
  if [ $kind = jpeg ]; then
    row "jpegtran -optimize, xargs -P $cores" sh -c 'printf "%s\n" "$@" | xargs -P '"$cores"' -I{} sh -c '\''jpegtran -optimize -copy none "$1" > "$2/$(basename "$1")"'\'' sh {} '"$tmp/$kind-limit" sh "${files[@]}"
  else
    row "tiffcp -c g4, xargs -P $cores" sh -c 'printf "%s\n" "$@" | xargs -P '"$cores"' -I{} sh -c '\''tiffcp -c g4 "$1" "$2/$(basename "$1")"'\'' sh {} '"$tmp/$kind-limit" sh "${files[@]}"
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }
same() { cmp -s "$1" "$2" && echo identical || echo DIFFERENT; }
n=$cores
echo "ratios (wall time, all cores):"
echo "  compact / jpegtran (JPEG):  $(ratio "${wall[jpeg mode 2, $n thread(s)]}" "${wall[jpegtran -optimize, xargs -P $n]}")   target <= 2"
echo "  compact / tiffcp (fax):     $(ratio "${wall[fax mode 2, $n thread(s)]}" "${wall[tiffcp -c g4, xargs -P $n]}")   target <= 2"
echo "  the same in CPU time (user + system), which a busy machine disturbs less:"
echo "  compact / jpegtran (JPEG):  $(ratio "${cpu[jpeg mode 2, $n thread(s)]}" "${cpu[jpegtran -optimize, xargs -P $n]}")"
echo "  compact / tiffcp (fax):     $(ratio "${cpu[fax mode 2, $n thread(s)]}" "${cpu[tiffcp -c g4, xargs -P $n]}")"
echo "  jpeg secure / mode 0:       $(ratio "${cpu[jpeg mode 3, $n thread(s)]}" "${cpu[jpeg mode 0]}")"
echo "  jpeg PDF/A / mode 0:        $(ratio "${cpu[jpeg mode 4, $n thread(s)]}" "${cpu[jpeg mode 0]}")"
for kind in jpeg fax; do
  echo "  $kind secure / mode 0:        $(ratio "${wall[$kind mode 3, $n thread(s)]}" "${wall[$kind mode 0]}")   target <= 1.3"
  echo "  $kind PDF/A / mode 0:         $(ratio "${wall[$kind mode 4, $n thread(s)]}" "${wall[$kind mode 0]}")   target <= 1.3"
  echo "  $kind compact 1 / $n threads: $(same "$tmp/$kind-2-1.pdf" "$tmp/$kind-2-$n.pdf");  PDF/A: $(same "$tmp/$kind-4-1.pdf" "$tmp/$kind-4-$n.pdf")"
  echo "  $kind compact peak memory, 50 / 200 pages: ${peak[$kind mode 2, $n threads, 50 pages]} / ${peak[$kind mode 2, $n thread(s)]} MiB"
done
echo "sizes: JPEG compact $(stat -c %s "$tmp/jpeg-2-$n.pdf") bytes, jpegtran $(cat "$tmp/jpeg-limit"/* | wc -c); fax compact $(stat -c %s "$tmp/fax-2-$n.pdf"), tiffcp $(cat "$tmp/fax-limit"/* | wc -c)"
