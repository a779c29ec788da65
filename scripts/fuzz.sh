#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a
# bounded time (seconds; 60 unless given) from its committed seed corpus.
# New inputs go to build-fuzz/corpus-<target>, never into the committed ones.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# target:committed corpus
targets="append_fuzz:fuzz/corpus image_probe_fuzz:fuzz/corpus-images tiff_reader_fuzz:fuzz/corpus-tiff png_reader_fuzz:fuzz/corpus-png"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLUCID_FUZZ=ON -DPELLUCID_TESTS=OFF -DPELLUCID_WERROR=ON >/dev/null
for pair in $targets; do
  cmake --build build-fuzz --target "${pair%%:*}" -j8 >/dev/null
done
mkdir -p build-fuzz/artifacts
for pair in $targets; do
  target=${pair%%:*} corpus=${pair#*:}
  mkdir -p "build-fuzz/corpus-$target"
  log="build-fuzz/$target.log"
  build-fuzz/bin/"$target" -seed=1 -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" "build-fuzz/corpus-$target" "$corpus" 2>"$log" || {
    tail -50 "$log" >&2
    echo "fuzz: $target found a failure (input in build-fuzz/artifacts/)" >&2
    exit 1
  }
  echo "== $target"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' "$log" || true
  grep -E '#[0-9]+\s+DONE' "$log" | tail -1 || true
done
