#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: the cost per page. Builds documents from 4,000 small pages
# (1.5 KB fax TIFFs, 1.5 KB JPEGs), 2,000 fax pages of about 100 KB and 200
# scans of about 1.5 MB with `pellucid create`, beside `cat` of the same
# files, and prints wall time (best of three), the ratio to cat, and the
# system calls per page (strace -c -f) of both, and of the library alone
# (the same pages through the C interface, bench/engine_sizes_driver.c).
#
#   bench/small_pages.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in convert tiffcp tiffset strace /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
libdir=$(cd "$build/bin" && pwd)
cc -O2 -Iinclude -I"$build/include" bench/engine_sizes_driver.c -L"$libdir" -lpellucid -Wl,-rpath,"$libdir" -o "$work/driver"

# Twenty distinct pages of each kind, reused in turn.
fax() {  # WIDTHxHEIGHT DPI POINTSIZE LINES OUT SEED LINE-TEXT
  local text="" i
  for i in $(seq 1 "$4"); do text+="Line $i of page $6: $7"$'\n'; done
  convert -size "$1" xc:white -fill black -pointsize "$3" -annotate +40+40 "$text" -threshold 50% -type bilevel \
    -compress fax -density "$2" -units PixelsPerInch "$work/tmp.tif" 2>/dev/null
  tiffcp -c g3:1d -r 1000000 "$work/tmp.tif" "$5"
  tiffset -u PageNumber "$5"
}
mkdir -p "$work/small-fax" "$work/small-jpeg" "$work/fax" "$work/scan"
for i in $(seq 1 20); do
  fax 1728x160 204x98 24 1 "$work/small-fax/p$i.tif" "$i" "total due $i.00"
  convert -size 64x64 plasma:fractal -seed "$i" -quality 85 -density 200 -units PixelsPerInch "$work/small-jpeg/p$i.jpg"
  fax 1728x2200 204x196 20 90 "$work/fax/p$i.tif" "$i" \
    "the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ KLMNOP"
  convert -size 1700x2200 plasma:fractal -seed "$i" -quality 92 -density 200 -units PixelsPerInch "$work/scan/p$i.jpg"
done

# Prints the seconds of the best of three runs.
measure() {
  local best=""
  for _ in 1 2 3; do
    rm -f "$work/out.pdf"
    /usr/bin/time -f "%e" -o "$work/time.txt" "$@" > /dev/null
    read -r secs < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < $best)}"; then best=$secs; fi
  done
  echo "$best"
}

# Prints the system calls of one run, all threads and children counted.
syscalls() {
  rm -f "$work/out.pdf"
  strace -c -f -o "$work/strace.txt" "$@" > /dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

ratio() { awk "BEGIN{ if ($2 == 0) print \"-\"; else printf \"%.2f\", $1 / $2 }"; }

printf "%-26s %6s %8s | %10s %10s %7s | %10s %10s %10s\n" pages count MB "pellucid s" "cat s" "vs cat" \
  "calls/page" "library" "cat"
# NAME:PAGES:KIND:WIDTH:HEIGHT:DPI (the library's ImageInfo of the pages)
for set in small-fax:4000:2:1728:160:204 small-jpeg:4000:1:64:64:200 fax:2000:2:1728:2200:204 \
           scan:200:1:1700:2200:200; do
  IFS=: read -r kind n image_kind width height dpi <<< "$set"
  ext=jpg
  case "$kind" in *fax) ext=tif ;; esac
  files=()
  for i in $(seq 1 "$n"); do files+=("$work/$kind/p$(( (i - 1) % 20 + 1 )).$ext"); done
  mb=$(cat "${files[@]}" | wc -c | awk '{printf "%.1f", $1 / 1048576}')
  cat "${files[@]}" > /dev/null  # warm the page cache
  p_s=$(measure "$tool" create --overwrite "$work/out.pdf" "${files[@]}")
  c_s=$(measure sh -c 'cat "$@" > "'"$work"'/out.pdf"' sh "${files[@]}")
  p_c=$(syscalls "$tool" create --overwrite "$work/out.pdf" "${files[@]}")
  c_c=$(syscalls sh -c 'cat "$@" > "'"$work"'/out.pdf"' sh "${files[@]}")
  l_c=$(syscalls "$work/driver" "$work/out.pdf" 0 "$image_kind" "$width" "$height" "$dpi" "${files[@]}")
  printf "%-26s %6s %8s | %10s %10s %6sx | %10s %10s %10s\n" "$kind ($(ratio "$(stat -c %s "${files[0]}")" 1024) KiB)" \
    "$n" "$mb" "$p_s" "$c_s" "$(ratio "$p_s" "$c_s")" "$(ratio "$p_c" "$n")" "$(ratio "$l_c" "$n")" "$(ratio "$c_c" "$n")"
done
echo
echo "vs cat: pellucid time / cat time (targets: 1.5 on the small pages, 1.1 on the fax pages, 1.05 on the scans)."
echo "calls/page: every system call of the run (the tool's probe, the library, the data copy) over the pages;"
echo "library: the same through the C interface alone (target: 12 besides the data copy)."
