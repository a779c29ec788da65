#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures and builds into build/ (warnings are errors). The compiler's
# output is shown only when the build fails. Extra arguments go to cmake;
# the tests are built unless -DPELLUCID_TESTS=OFF is given (every run says
# which, so that one run's choice does not stay behind in the cache).
#   scripts/build.sh [CMAKE-ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCID_WERROR=ON -DPELLUCID_TESTS=ON "$@" \
  > build/configure.log 2>&1 \
  || { cat build/configure.log; exit 1; }
cmake --build build -j"$(nproc)" > build/build.log 2>&1 || { cat build/build.log; exit 1; }
echo "built into $(pwd)/build"
