#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz target with clang into build-fuzz/ and runs it for a
# bounded time (seconds; 60 unless given) from the committed seed corpus.
# New inputs go to build-fuzz/corpus, never into the committed one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLUCID_FUZZ=ON -DPELLUCID_TESTS=OFF -DPELLUCID_WERROR=ON >/dev/null
cmake --build build-fuzz --target append_fuzz -j"$(nproc)" >/dev/null
mkdir -p build-fuzz/corpus build-fuzz/artifacts
build-fuzz/bin/append_fuzz -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus fuzz/corpus 2>build-fuzz/fuzz.log || {
  tail -50 build-fuzz/fuzz.log >&2
  echo "fuzz: the target found a failure (input in build-fuzz/artifacts/)" >&2
  exit 1
}
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)' build-fuzz/fuzz.log || true
grep -E '#[0-9]+\s+DONE' build-fuzz/fuzz.log | tail -1 || true
