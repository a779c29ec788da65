#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the library, the engine and the fault-injection test with
# AddressSanitizer, LeakSanitizer and UBSan into build-asan/ and runs the
# test there: every injected fault must leave no leak, no use after free and
# no undefined behaviour behind (each case runs in a child process, whose
# exit status carries the sanitizers' verdict). The same test runs without
# sanitizers in the ordinary suite.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCID_WERROR=ON -DPELLUCID_SANITIZE=ON \
  > /dev/null
cmake --build build-asan --target fault_injection_tests -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" > build-asan/build.log 2>&1 \
  || { tail -50 build-asan/build.log; exit 1; }
# Each child's leak check is its own verdict; the parent's output stays
# readable. The test's children exit through exit(), so LeakSanitizer runs.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=23
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build-asan/bin/fault_injection_tests
