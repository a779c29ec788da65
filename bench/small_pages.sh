#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: the cost per page. Builds documents from 4,000 small pages
# (1.5 KB fax TIFFs, 1.5 KB JPEGs), 2,000 fax pages of about 100 KB and 200
# scans of about 1.5 MB with `pellucid create`, beside `cat` of the same
# files (and `cat` with the flush to disk the tool makes), and prints wall
# time (best of five), the ratios to cat, and the
# system calls per page (strace -c -f) of both, and of the library alone
# (the same pages through the C interface, bench/engine_sizes_driver.c).
# Given a second build (of an earlier version), each row shows it first
# ("before") and then the first build ("after").
#
#   bench/small_pages.sh [BUILD_DIR [BEFORE_BUILD_DIR]]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
before=${2:-}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before/bin/pellucid" ] || { echo "no pellucid in $before/bin" >&2; exit 1; }
for t in convert tiffcp tiffset strace; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The library driver of a build: BUILD_DIR OUT
driver() {
  local libdir
  libdir=$(cd "$1/bin" && pwd)
  cc -O2 -Iinclude -I"$1/include" bench/engine_sizes_driver.c -L"$libdir" -lpellucid -Wl,-rpath,"$libdir" -o "$2"
}
driver "$build" "$work/driver"
[ -z "$before" ] || driver "$before" "$work/driver-before"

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

# Prints the seconds of the best of five runs, from the shell's microsecond
# clock (time's own is in hundredths, too coarse for the small pages).
measure() {
  local best="" start end secs
  for _ in 1 2 3 4 5; do
    rm -f "$work/out.pdf"
    start=$EPOCHREALTIME
    "$@" > /dev/null
    end=$EPOCHREALTIME
    secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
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

# One build's figures for the files: "seconds vs-cat vs-cat+sync calls/page
# library-calls/page".
figures() {  # TOOL DRIVER IMAGE_KIND WIDTH HEIGHT DPI FILES...
  local t=$1 d=$2 k=$3 w=$4 h=$5 r=$6 s c l
  shift 6
  s=$(measure "$t" create --overwrite "$work/out.pdf" "$@")
  c=$(syscalls "$t" create --overwrite "$work/out.pdf" "$@")
  l=$(syscalls "$d" "$work/out.pdf" 0 "$k" "$w" "$h" "$r" "$@")
  echo "$s $(ratio "$s" "$c_s") $(ratio "$s" "$cs_s") $(ratio "$c" "$#") $(ratio "$l" "$#")"
}

head="s, vs cat, vs cat+sync, calls, lib"
if [ -n "$before" ]; then
  printf "%-22s %5s %6s %6s %6s | %-38s | %-38s | %5s\n" pages count MB "cat" "+sync" "before: $head" \
    "after: $head" "cat"
else
  printf "%-22s %5s %6s %6s %6s | %-38s | %5s\n" pages count MB "cat" "+sync" "pellucid: $head" "cat"
fi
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
  c_s=$(measure sh -c 'cat "$@" > "'"$work"'/out.pdf"' sh "${files[@]}")
  c_c=$(syscalls sh -c 'cat "$@" > "'"$work"'/out.pdf"' sh "${files[@]}")
  # The tool flushes the document to disk before it takes its place: cat
  # with the same flush (sync FILE) is the copy at the same care.
  cs_s=$(measure sh -c 'cat "$@" > "'"$work"'/out.pdf" && sync "'"$work"'/out.pdf"' sh "${files[@]}")
  after=$(figures "$tool" "$work/driver" "$image_kind" "$width" "$height" "$dpi" "${files[@]}")
  label="$kind ($(ratio "$(stat -c %s "${files[0]}")" 1024) KiB)"
  if [ -n "$before" ]; then
    was=$(figures "$before/bin/pellucid" "$work/driver-before" "$image_kind" "$width" "$height" "$dpi" "${files[@]}")
    # shellcheck disable=SC2086
    printf "%-22s %5s %6s %6s %6s | %6s %5sx %5sx %6s %6s | %6s %5sx %5sx %6s %6s | %5s\n" "$label" "$n" "$mb" \
      "$c_s" "$cs_s" $was $after "$(ratio "$c_c" "$n")"
  else
    # shellcheck disable=SC2086
    printf "%-22s %5s %6s %6s %6s | %6s %5sx %5sx %6s %6s | %5s\n" "$label" "$n" "$mb" "$c_s" "$cs_s" $after \
      "$(ratio "$c_c" "$n")"
  fi
done
echo
echo "cat, +sync: seconds of cat of the files into one, without and with flushing it to disk (sync FILE);"
echo "s: wall time of pellucid create, best of five (it flushes the document to disk before publishing it);"
echo "vs cat, vs cat+sync: its time over those (targets: 1.5 on the small pages, 1.1 on the fax pages, 1.05"
echo "on the scans); calls: system calls a page of the whole run (the tool's probe, the library, the data"
echo "copy), strace -c -f; lib: the same pages through the C interface alone; cat: cat's calls a page"
echo "(target: 12 a page besides the data copy, a read and a write a page for pages under 128 KiB)."
