#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: many small documents. Makes 10,000 one-page documents (20
# distinct JPEG pages of 850 x 1100 at 100 dpi, about 80 KB, reused in
# turn) into one folder, in one process through the document functions
# (bench/many_documents_driver.c) on 1, 4 and all threads, each document
# written beside its name and moved into place once on disk (the default)
# and written in place (PELLUCID_CREATE_IN_PLACE: no temporary file, no
# flush); and, in the same run, the same documents by `pellucid create` run
# once per document (one at a time, and through `xargs -P` on all cores) and
# by img2pdf run once per document (`xargs -P` on all cores). Prints wall
# time (best and median), documents a second, the ratio to one thread of
# the same kind, and the ratios of the tools to the library; checks that
# every row of the library gives the same bytes (1, 4 and all threads, in
# place or not) and that a sample of its documents passes qpdf --check.
#
# The library's rows run once per round, every row in each round, so that a
# busy spell of a shared machine falls on all of them alike; the tools'
# rows run once (img2pdf would take the better part of an hour one at a
# time, so it runs on all cores only).
#
#   bench/many_documents.sh [--count N] [--rounds N] [BUILD_DIR]
#     (defaults: 10000 documents, 3 rounds, build)
set -euo pipefail
cd "$(dirname "$0")/.."
count=10000 rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --count) count=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '3,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --*) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-build}" && pwd)
tool="$build/bin/pellucid"
if [ ! -f "$build/bin/libpellucid.so" ] || [ ! -x "$tool" ]; then echo "build first: scripts/build.sh" >&2; exit 1; fi
for t in cc convert img2pdf qpdf xargs md5sum; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Iinclude -I"$build/include" bench/many_documents_driver.c -L"$build/bin" -lpellucid -lpthread \
  -Wl,-rpath,"$build/bin" -o "$work/driver"
mkdir "$work/pages"
for i in $(seq 1 20); do
  convert -size 850x1100 plasma:fractal -seed "$i" -blur 0x1 -quality 80 -density 100 -units PixelsPerInch \
    "$work/pages/src-$i.jpg" 2>/dev/null
done
pages=("$work"/pages/src-{1..20}.jpg)
page_kib=$(cat "${pages[@]}" | wc -c | awk '{ printf "%.0f", $1 / 20 / 1024 }')
cores=$(nproc)
out="$work/out"

# The argument lists of the tools' runs, one document a line.
for ((i = 0; i < count; ++i)); do
  printf -v name "%s/doc-%05d.pdf" "$out" "$i"
  echo "$name ${pages[i % 20]}" >> "$work/tool-args"
  echo "-o $name ${pages[i % 20]}" >> "$work/img2pdf-args"
done

# The rows: a name, the threads of its kind's one-thread row (empty for
# none) and its command.
names=() kinds=() commands=()
add() {  # NAME KIND COMMAND...
  names+=("$1") kinds+=("$2")
  local q; printf -v q '%q ' "${@:3}"; commands+=("$q")
}
threads=(1 4 "$cores")
for flags in 0 2; do
  if [ "$flags" = 0 ]; then kind=published; else kind="in place"; fi
  for t in "${threads[@]}"; do
    add "handles, $kind, $t thread(s)" "handles, $kind" "$work/driver" "$out" "$t" "$count" "$flags" "${pages[@]}"
  done
done
library_rows=${#names[@]}
add "pellucid create per document, 1 at a time" "pellucid create" \
  xargs -a "$work/tool-args" -n 2 -P 1 "$tool" create --date 2024-05-06T07:08:09Z
add "pellucid create per document, xargs -P $cores" "pellucid create" \
  xargs -a "$work/tool-args" -n 2 -P "$cores" "$tool" create --date 2024-05-06T07:08:09Z
add "img2pdf per document, xargs -P $cores" "img2pdf" xargs -a "$work/img2pdf-args" -n 3 -P "$cores" img2pdf

cat "${pages[@]}" > /dev/null  # warm the page cache
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A runs digest failed removed
# One run of row i: its folder emptied first, the wall time from the
# shell's microsecond clock. The library's rows must make every document;
# for the tools' rows the documents that failed are counted, and the notes
# of `pellucid create` that it removed a temporary file it took for a
# killed run's.
run() {
  rm -rf "$out"
  mkdir "$out"
  local start=$EPOCHREALTIME status=0
  eval "${commands[$1]}" > /dev/null 2> "$work/errors" || status=$?
  local end=$EPOCHREALTIME
  runs[$1]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
  local made
  made=$(find "$out" -name 'doc-*.pdf' | wc -l)
  if [ "$1" -lt "$library_rows" ] && { [ "$status" != 0 ] || [ "$made" != "$count" ]; }; then
    echo "${names[$1]}: $made of $count documents" >&2; head -5 "$work/errors" >&2; exit 1
  fi
  failed[$1]=$((count - made))
  removed[$1]=$(grep -c 'note: removed' "$work/errors" || true)
}
for ((r = 1; r <= rounds; ++r)); do
  for ((i = 0; i < library_rows; ++i)); do
    run "$i"
    if [ "$r" = 1 ]; then
      digest[$i]=$(cat "$out"/doc-*.pdf | md5sum | cut -d' ' -f1)
      if [ "$i" = 0 ]; then
        for ((k = 0; k < count; k += count / 10 > 0 ? count / 10 : 1)); do
          printf -v name "%s/doc-%05d.pdf" "$out" "$k"
          status=0; report=$(qpdf --check "$name" 2>&1) || status=$?
          # Exit 3 with the one warning the library's /Size convention causes.
          if [ "$status" != 0 ] && { [ "$status" != 3 ] || [ "$(grep -c WARNING <<< "$report")" != \
               "$(grep -c 'is not one plus the highest object number' <<< "$report")" ]; }; then
            echo "qpdf --check fails on $name:"; echo "$report"; exit 1
          fi
        done
      fi
    fi
  done
done
for ((i = library_rows; i < ${#names[@]}; ++i)); do run "$i"; done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Per row: best and median wall time.
declare -A best median
for i in "${!names[@]}"; do
  read -r b m < <(tr ' ' '\n' <<< "${runs[$i]}" | sed '/^$/d' | sort -n | awk '{ w[NR] = $1 } END { print w[1], w[int((NR + 1) / 2)] }')
  best[$i]=$b median[$i]=$m
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.0f", n / s }'; }

echo "many documents, $(date -u +%FT%TZ), $cores cores, $rounds rounds, load average before: $load_before"
printf "%-46s %8s %8s %8s %10s\n" "$count one-page documents ($page_kib KiB JPEG)" "best s" "median" "docs/s" "vs 1 thr."
declare -A one
for i in "${!names[@]}"; do
  case ${names[$i]} in *", 1 thread(s)") one[${kinds[$i]}]=${best[$i]} ;; esac
  vs=$(ratio "${one[${kinds[$i]}]:-}" "${best[$i]}")
  [ "$i" -lt "$library_rows" ] || vs="-"
  note=""
  [ "$i" -lt "$library_rows" ] || note="  (one run; ${failed[$i]} failed, ${removed[$i]} temporary files removed)"
  printf "%-46s %8s %8s %8s %10s%s\n" "${names[$i]}" "${best[$i]}" "${median[$i]}" "$(rate "${best[$i]}")" "$vs" "$note"
done
echo "(vs 1 thr.: the documents a second over those of one thread of the same kind, best times;"
echo "temporary files removed: those \`pellucid create\` took for what killed runs left behind; only"
echo "files last changed a minute before a run began are, so none of a run beside it should be)"
echo
all_pub=$((library_rows / 2 - 1)) all_place=$((library_rows - 1))
echo "ratios (wall time of the tool over the library's, best times):"
echo "  pellucid create, 1 at a time / handles published, 1 thread:    $(ratio "${best[$library_rows]}" "${best[0]}")"
echo "  pellucid create, xargs -P $cores / handles published, $cores threads: $(ratio "${best[$((library_rows + 1))]}" "${best[$all_pub]}")"
echo "  img2pdf, xargs -P $cores / handles published, $cores threads:         $(ratio "${best[$((library_rows + 2))]}" "${best[$all_pub]}")"
echo "  img2pdf, xargs -P $cores / handles in place, $cores threads:          $(ratio "${best[$((library_rows + 2))]}" "${best[$all_place]}")"
echo "  handles published / in place, 1 thread:                      $(ratio "${best[0]}" "${best[$((library_rows / 2))]}")"
same=identical
for ((i = 1; i < library_rows; ++i)); do [ "${digest[$i]}" = "${digest[0]}" ] || same="DIFFERENT (${names[$i]})"; done
echo "the library's documents on 1, 4 and $cores threads, published and in place: $same"
echo "load average after: $load_after"
