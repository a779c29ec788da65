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
# Short runs are repeated in rounds, every row once per round, so that a
# busy spell of a shared machine falls on all of them alike; each row shows
# its best and median wall time, the spread (fastest to slowest) and the
# median CPU time, and the ratios are given for the best and the median.
# A run of 20 seconds or more is not repeated. Every output file is removed
# before its run, so that no run pays for emptying the last one's.
#
#   bench/engine_speed.sh [--modes 0,2,3,4] [--kinds jpeg,fax] [--rounds N]
#                         [--fax-repeat K] [BUILD_DIR [PAGES_DIR]]
#     (defaults: every mode and kind, 5 rounds, the fax pages once, build,
#     and a cache folder build/bench-pages; mode 0 is always run, as the
#     measure of the others)
set -euo pipefail
cd "$(dirname "$0")/.."
modes=2,3,4 kinds=jpeg,fax rounds=5 fax_repeat=1
while [ $# -gt 0 ]; do
  case $1 in
    --modes) modes=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --fax-repeat) fax_repeat=$2; shift 2 ;;
    -h|--help) sed -n '3,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --*) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-build}" && pwd)
pages=${2:-$build/bench-pages}
[ -f "$build/bin/libpellucid.so" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in jpegtran tiffcp /usr/bin/time cc; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done
has() { [[ ",$1," == *",$2,"* ]]; }
bench/make_scan_pages.sh "$pages" 200

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -Iinclude -I"$build/include" bench/engine_speed_driver.c -L"$build/bin" -lpellucid -Wl,-rpath,"$build/bin" -o "$tmp/driver"
cores=$(nproc)
jpeg=("$pages"/scan*.jpg) fax=()
# The fax pages K times over: a longer document shows the cost a page once
# the document's own (the secure kind's password hashes) is spread out.
for ((k = 0; k < fax_repeat; ++k)); do fax+=("$pages"/fax*.tif); done
cat "${jpeg[@]}" "${fax[@]}" > /dev/null  # warm the page cache

# The rows: a name, the file its run writes (removed before each run) and
# its command, with VORNEX_THREADS in front where it matters.
names=() outputs=() commands=()
add() {  # NAME OUTPUT COMMAND...
  names+=("$1") outputs+=("$2")
  local q; printf -v q '%q ' "${@:3}"; commands+=("$q")
}
for kind in jpeg fax; do
  has "$kinds" $kind || continue
  if [ $kind = jpeg ]; then files=("${jpeg[@]}") args=(1 2480 3508 300); else files=("${fax[@]}") args=(2 1728 2200 200); fi
  add "$kind mode 0" "$tmp/$kind-0.pdf" "$tmp/driver" "$tmp/$kind-0.pdf" 0 "${args[@]}" "${files[@]}"
  for mode in 2 3 4; do
    has "$modes" $mode || continue
    for threads in 1 "$cores"; do
      add "$kind mode $mode, $threads thread(s)" "$tmp/$kind-$mode-$threads.pdf" env VORNEX_THREADS="$threads" \
        "$tmp/driver" "$tmp/$kind-$mode-$threads.pdf" "$mode" "${args[@]}" "${files[@]}"
    done
  done
  has "$modes" 2 || continue
  add "$kind mode 2, $cores threads, 50 pages" "$tmp/$kind-2-50.pdf" env VORNEX_THREADS="$cores" \
    "$tmp/driver" "$tmp/$kind-2-50.pdf" 2 "${args[@]}" "${files[@]:0:50}"
  if [ $kind = jpeg ]; then
    add "jpegtran -optimize, xargs -P $cores" "$tmp/jpeg-limit" sh -c 'mkdir "$1"; shift; printf "%s\n" "$@" | xargs -P '"$cores"' -I{} sh -c '\''jpegtran -optimize -copy none "$1" > "$2/$(basename "$1")"'\'' sh {} '"$tmp/jpeg-limit" sh "$tmp/jpeg-limit" "${files[@]}"
  else
    add "tiffcp -c g4, xargs -P $cores" "$tmp/fax-limit" sh -c 'mkdir "$1"; shift; printf "%s\n" "$@" | xargs -P '"$cores"' -I{} sh -c '\''tiffcp -c g4 "$1" "$2/$(basename "$1")"'\'' sh {} '"$tmp/fax-limit" sh "$tmp/fax-limit" "${files[@]}"
  fi
done

# Rounds: every row once per round; "wall cpu peak_KiB" lines per row.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A runs long
for ((r = 1; r <= rounds; ++r)); do
  for i in "${!names[@]}"; do
    [ -n "${long[$i]:-}" ] && continue
    rm -rf "${outputs[$i]}"
    # Wall time from the shell's microsecond clock (time's own is in
    # hundredths, too coarse for the fax rows); CPU time and peak memory
    # from time.
    start=$EPOCHREALTIME
    eval "/usr/bin/time -f '%U %S %M' -o '$tmp/time.txt' ${commands[$i]}" > /dev/null
    end=$EPOCHREALTIME
    # (A tenth of a millisecond: the fax rows take about ten.)
    line=$(awk -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')" \
      '{ printf "%s %.2f %d\n", wall, $1 + $2, $3 }' "$tmp/time.txt")
    runs[$i]+="$line"$'\n'
    awk -v a="${line%% *}" 'BEGIN { exit !(a >= 20) }' && long[$i]=1
  done
done

# Per row: best wall, median wall, slowest wall, median CPU, peak MiB, runs.
declare -A best median cpu peak
summary() {
  local walls cpus
  walls=$(printf "%s" "${runs[$1]}" | awk '{ print $1 }' | sort -n | awk '{ w[NR] = $1 } END { print w[1], w[int((NR + 1) / 2)], w[NR] }')
  cpus=$(printf "%s" "${runs[$1]}" | awk '{ print $2 }' | sort -n | awk '{ c[NR] = $1 } END { print c[int((NR + 1) / 2)] }')
  printf "%s" "${runs[$1]}" | awk -v walls="$walls" -v cpu="$cpus" '
    { if ($3 > m) m = $3 } END { printf "%s %s %.1f %d\n", walls, cpu, m / 1024, NR }'
}
echo "engine speed, $(date -u +%FT%TZ), $cores cores, $rounds rounds, load average before: $load_before"
printf "%-36s %7s %7s %15s %7s %9s\n" "200 scans, $((200 * fax_repeat)) fax pages" "best s" "median" "spread s" "CPU s" "peak MiB"
echo "(CPU time in hundredths of a second: time's own resolution)"
for i in "${!names[@]}"; do
  read -r b m s c p n < <(summary "$i")
  name=${names[$i]}
  best[$name]=$b median[$name]=$m cpu[$name]=$c peak[$name]=$p
  printf "%-36s %7s %7s %15s %7s %9s%s\n" "$name" "$b" "$m" "$b-$s" "$c" "$p" "$([ "$n" = 1 ] && echo "  (one run)")"
done
echo

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
same() { [ -f "$1" ] && [ -f "$2" ] && { cmp -s "$1" "$2" && echo identical || echo DIFFERENT; } || echo -; }
n=$cores
echo "ratios, all cores (best / median wall time; median CPU time, which a busy machine disturbs less):"
for kind in jpeg fax; do
  has "$kinds" $kind || continue
  if [ $kind = jpeg ]; then limit="jpegtran -optimize, xargs -P $n"; else limit="tiffcp -c g4, xargs -P $n"; fi
  if has "$modes" 2; then
    c="$kind mode 2, $n thread(s)"
    printf "  %-24s %5s / %5s   CPU %5s   target <= 2\n" "$kind compact / ${limit%%,*}:" \
      "$(ratio "${best[$c]}" "${best[$limit]}")" "$(ratio "${median[$c]}" "${median[$limit]}")" "$(ratio "${cpu[$c]}" "${cpu[$limit]}")"
  fi
  for mode in 3 4; do
    has "$modes" $mode || continue
    if [ $mode = 3 ]; then label=secure; else label=PDF/A; fi
    c="$kind mode $mode, $n thread(s)" z="$kind mode 0"
    printf "  %-24s %5s / %5s   CPU %5s   target <= 1.3\n" "$kind $label / mode 0:" \
      "$(ratio "${best[$c]}" "${best[$z]}")" "$(ratio "${median[$c]}" "${median[$z]}")" "$(ratio "${cpu[$c]}" "${cpu[$z]}")"
  done
  if has "$modes" 2; then
    echo "  $kind compact 1 / $n threads: $(same "$tmp/$kind-2-1.pdf" "$tmp/$kind-2-$n.pdf")"
    if [ $kind = jpeg ]; then all=${#jpeg[@]}; else all=${#fax[@]}; fi
    echo "  $kind compact peak memory, 50 / $all pages: ${peak[$kind mode 2, $n threads, 50 pages]} / ${peak[$kind mode 2, $n thread(s)]} MiB"
    # The limit's folder holds each file once, the repeated fax pages too.
    if [ $kind = jpeg ] || [ "$fax_repeat" = 1 ]; then
      echo "  $kind sizes: compact $(stat -c %s "$tmp/$kind-2-$n.pdf") bytes, ${limit%%,*} $(cat "$tmp/$kind-limit"/* | wc -c)"
    fi
  fi
  if has "$modes" 4; then echo "  $kind PDF/A 1 / $n threads:   $(same "$tmp/$kind-4-1.pdf" "$tmp/$kind-4-$n.pdf")"; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
