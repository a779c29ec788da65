#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: what flushing to disk costs the tool. `pellucid create` fsyncs a
# new document (and its folder) before it takes an old one's place, and
# `pellucid append` fsyncs the file before it reports success. This times,
# in the folder given (default: a fresh one under the build folder, on the
# disk the build lives on), replacing a 1-page and a 20-page document and
# appending one page, each RUNS times, with the flushes and with them turned
# into no-ops (a small LD_PRELOAD built here), and prints milliseconds per
# run and the ratio.
#
#   bench/tool_fsync_cost.sh [BUILD_DIR [FOLDER [RUNS]]]   (default: build, -, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$(pwd)/$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
command -v convert >/dev/null || { echo "needs convert (scripts/install-deps.sh)" >&2; exit 1; }
runs=${3:-50}
if [ "${2:--}" = - ]; then
  work=$(mktemp -d "$(pwd)/$build/fsync-bench.XXXXXX")
else
  work=$(mktemp -d "$2/fsync-bench.XXXXXX")
fi
trap 'rm -rf "$work"' EXIT

cat > "$work/nosync.c" <<'C'
int fsync(int fd) { (void)fd; return 0; }
int fdatasync(int fd) { (void)fd; return 0; }
C
cc -O2 -shared -fPIC "$work/nosync.c" -o "$work/nosync.so"

for i in $(seq 1 20); do
  convert -size 1700x2200 plasma:fractal -seed "$i" -quality 85 -density 200 -units PixelsPerInch "$work/p$i.jpg"
done
pages=("$work"/p*.jpg)

# Milliseconds per run of "$@", run RUNS times.
per_run() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq 1 "$runs"); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000 ))
}
replace1() { "$tool" create -q --overwrite "$work/one.pdf" "${pages[0]}"; }
replace20() { "$tool" create -q --overwrite "$work/twenty.pdf" "${pages[@]}"; }
append1() { cp "$work/base.pdf" "$work/grow.pdf" && "$tool" append -q "$work/grow.pdf" "${pages[1]}"; }
copy_only() { cp "$work/base.pdf" "$work/grow.pdf"; }
"$tool" create -q "$work/base.pdf" "${pages[0]}"

printf '%-28s %14s %14s %8s\n' "job ($runs runs each)" "flushed (us)" "no fsync (us)" "ratio"
for job in replace1 replace20 append1; do
  with=$(per_run $job)
  without=$(LD_PRELOAD="$work/nosync.so" per_run $job)
  if [ $job = append1 ]; then  # the copy that resets the file is not the append's
    copy=$(per_run copy_only)
    with=$((with - copy)) without=$((without - copy))
  fi
  printf '%-28s %14d %14d %8s\n' "$job" "$with" "$without" "$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.2f", a / b }')"
done
echo "folder: $work ($(df -T "$work" | awk 'NR == 2 { print $2 }'))"
