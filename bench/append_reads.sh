#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: what the append open and the page order query read. A
# document of PAGES pages (default 10,000) in the library's own layout and
# as qpdf rewrote it with object streams; for each, `pellucid order` and a
# one-page `pellucid append`, beside pdfinfo and `qpdf --show-npages`,
# warm (file in the page cache) and cold (the file's pages dropped from the
# cache with posix_fadvise DONTNEED before each run, so that only this file
# is cold, not the machine); and the pread64 calls and bytes each makes
# (strace -c). Target: order and append within 2 x pdfinfo.
#
#   bench/append_reads.sh [BUILD_DIR] [KIB_PER_PAGE]   (default: build, 16)
#   PAGES=1000 bench/append_reads.sh                   (another document size)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kib=${2:-16}
pages=${PAGES:-10000}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in qpdf pdfinfo convert strace python3; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

side=$(awk "BEGIN{printf \"%d\", sqrt($kib * 1024 / 0.25)}")
convert -size "${side}x${side}" plasma:fractal -seed 1 -quality 85 -density 200 -units PixelsPerInch "$work/page.jpg"
convert -size 200x200 plasma:fractal -seed 2 -quality 85 -density 100 -units PixelsPerInch "$work/new.jpg"
list=()
for _ in $(seq 1 "$pages"); do list+=("$work/page.jpg"); done
"$tool" create --overwrite --date 2024-03-01 "$work/library.pdf" "${list[@]}" > /dev/null
qpdf --object-streams=generate "$work/library.pdf" "$work/objstm.pdf" 2>/dev/null || [ $? -eq 3 ]

drop() {  # FILE: its pages out of the page cache
  python3 -c 'import os,sys; fd=os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$1"
}
# Seconds of the best of five runs of COMMAND on a fresh copy of INPUT at
# $work/run.pdf; cold drops the copy from the cache first.
measure() {  # warm|cold INPUT COMMAND...
  local mode=$1 input=$2 best="" t0 t1 s
  shift 2
  for _ in 1 2 3 4 5; do
    cp "$input" "$work/run.pdf"
    sync "$work/run.pdf"
    if [ "$mode" = cold ]; then drop "$work/run.pdf"; else cat "$work/run.pdf" > /dev/null; fi
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    t1=$(date +%s%N)
    s=$(awk "BEGIN{printf \"%.4f\", ($t1 - $t0) / 1e9}")
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  echo "$best"
}
# "preads reads bytes" of COMMAND on a fresh copy of INPUT: pread64 and
# read calls, and the bytes both gave.
preads() {  # INPUT COMMAND...
  local input=$1
  shift
  cp "$input" "$work/run.pdf"
  strace -f -e trace=pread64,read -o "$work/strace.txt" "$@" > /dev/null 2>&1 || true
  awk '/pread64\(/ { p++ } /[0-9] +read\(|^read\(/ { r++ }
       match($0, /= [0-9]+$/) { b += substr($0, RSTART + 2) }
       END { printf "%d %d %d\n", p, r, b }' "$work/strace.txt"
}

printf "%-8s %-9s %9s %9s %8s %8s %11s\n" layout command warm_s cold_s pread64 read bytes_read
for layout in library objstm; do
  input="$work/$layout.pdf"
  run=$work/run.pdf
  for name in order append pdfinfo qpdf; do
    case $name in
      order) cmd=("$tool" order "$run") ;;
      append) cmd=("$tool" append "$run" "$work/new.jpg") ;;
      pdfinfo) cmd=(pdfinfo "$run") ;;
      qpdf) cmd=(qpdf --show-npages "$run") ;;
    esac
    warm=$(measure warm "$input" "${cmd[@]}")
    cold=$(measure cold "$input" "${cmd[@]}")
    read -r calls reads bytes < <(preads "$input" "${cmd[@]}")
    printf "%-8s %-9s %9s %9s %8s %8s %11s\n" "$layout" "$name" "$warm" "$cold" "$calls" "$reads" "$bytes"
  done
done
echo
echo "$pages pages of about $kib KiB; seconds are the best of five; calls and bytes (of both kinds of"
echo "read, the programs' own libraries' included) from strace -f."
