#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh [RUNS]               the check the test script runs: every
#       target from seed 1 over its committed corpus (fuzz/corpus/<name>/)
#       for RUNS inputs (20000 unless given), so that two runs on any machine
#       try the same inputs and a failure reproduces.
#   scripts/fuzz.sh --long [SECONDS] [TARGET...]   development: an unseeded
#       run of each target (all unless named) for SECONDS (600 unless given),
#       keeping what it learns in build-fuzz/corpus/<name>/ between runs.
#
# New inputs never go into the committed corpus. An input that finds a
# fault is left in build-fuzz/artifacts/; once the fault is fixed, commit it
# to fuzz/corpus/<name>/ so that every later run tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."
targets_all=(append jpeg_header fax_strip image_probe image_file tiff_image png_image pdfread page_write)
long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
  seconds=${1:-600}
  [ $# -gt 0 ] && shift
  targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=("${targets_all[@]}")
else
  runs=${1:-20000}
  targets=("${targets_all[@]}")
fi

cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLUCID_FUZZ=ON -DPELLUCID_TESTS=OFF -DPELLUCID_WERROR=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
mkdir -p build-fuzz/artifacts

for name in "${targets[@]}"; do
  log=build-fuzz/$name.log
  if [ $long = 1 ]; then
    learned=build-fuzz/corpus/$name
    mkdir -p "$learned"
    limits=(-max_total_time="$seconds")
  else
    # A fresh folder for what this run finds, so that it starts from the
    # committed corpus alone.
    learned=build-fuzz/corpus-seeded/$name
    rm -rf "$learned"
    mkdir -p "$learned"
    limits=(-seed=1 -runs="$runs")
  fi
  echo "fuzz: $name"
  build-fuzz/bin/${name}_fuzz "${limits[@]}" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$name"- "$learned" fuzz/corpus/"$name" 2>"$log" || {
    tail -50 "$log" >&2
    echo "fuzz: $name found a failure (input in build-fuzz/artifacts/)" >&2
    exit 1
  }
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" | sed 's/^/  /' || true
done
