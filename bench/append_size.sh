#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: one page appended to documents of 10, 1,000, 10,000 and 15,000
# pages (the last about 1 GB at the default page size)
# with `pellucid append` (an incremental update), beside qpdf's full rewrite
# (`qpdf in.pdf --pages in.pdf new.pdf -- out.pdf`). Each document comes in
# the library's own layout (fast route) and as qpdf rewrote it with object
# streams (the general update). Prints wall time and peak memory of each and
# the ratio; time and memory of the append should stay flat as the file
# grows.
#
#   bench/append_size.sh [BUILD_DIR] [KIB_PER_PAGE]   (default: build, 100)
#   PAGE_COUNTS="10 1000" bench/append_size.sh          (other document sizes)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
kib=${2:-100}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in qpdf convert /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A page of about KIB_PER_PAGE KiB, and the page to append.
side=$(awk "BEGIN{printf \"%d\", sqrt($kib * 1024 / 0.25)}")
convert -size "${side}x${side}" plasma:fractal -seed 1 -quality 85 -density 200 -units PixelsPerInch "$work/page.jpg"
convert -size 850x1100 plasma:fractal -seed 2 -quality 85 -density 100 -units PixelsPerInch "$work/new.jpg"
"$tool" create --overwrite "$work/new.pdf" "$work/new.jpg" > /dev/null

# Prints "seconds peak_kib" of the best of three runs (by time); the input
# is copied afresh (and flushed) before each run, outside the measurement.
measure() {  # INPUT COMMAND...
  local input=$1 best=""
  shift
  for _ in 1 2 3; do
    cp "$input" "$work/run.pdf"
    # The copy goes to disk first: the append flushes the file before it
    # answers, and it would otherwise pay for writing out the whole copy.
    sync "$work/run.pdf"
    rm -f "$work/out.pdf"
    cat "$work/run.pdf" > /dev/null  # warm the page cache
    # qpdf exits 3 on the library's /Size convention; time then says so
    # first, and the figures are its last line.
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2>&1 || true
    read -r secs peak < <(tail -1 "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($secs < ${best%% *})}"; then best="$secs $peak"; fi
  done
  echo "$best"
}
ratio() { awk "BEGIN{ if ($2 == 0) print \"-\"; else printf \"%.1f\", $1 / $2 }"; }

printf "%-7s %-8s %9s | %-24s | %-24s | %8s\n" pages layout MB "pellucid s / peak MiB" "qpdf s / peak MiB" "qpdf/ours"
for n in ${PAGE_COUNTS:-10 1000 10000 15000}; do
  pages=()
  for _ in $(seq 1 "$n"); do pages+=("$work/page.jpg"); done
  "$tool" create --overwrite --date 2024-03-01 "$work/library.pdf" "${pages[@]}" > /dev/null
  qpdf --object-streams=generate "$work/library.pdf" "$work/objstm.pdf" 2>/dev/null || [ $? -eq 3 ]
  for layout in library objstm; do
    input="$work/$layout.pdf"
    mb=$(wc -c < "$input" | awk '{printf "%.0f", $1 / 1048576}')
    read -r p_s p_k < <(measure "$input" "$tool" append "$work/run.pdf" "$work/new.jpg")
    read -r q_s q_k < <(measure "$input" qpdf "$work/run.pdf" --pages "$work/run.pdf" "$work/new.pdf" -- "$work/out.pdf")
    printf "%-7s %-8s %9s | %8s s %9.1f MiB | %8s s %9.1f MiB | %7sx\n" "$n" "$layout" "$mb" "$p_s" \
      "$(ratio "$p_k" 1024)" "$q_s" "$(ratio "$q_k" 1024)" "$(ratio "$q_s" "$p_s")"
  done
done
echo
echo "qpdf/ours: qpdf's rewrite time / the append's (target >= 100 at 1 GB); the append's time and peak"
echo "memory should not grow with the file."
