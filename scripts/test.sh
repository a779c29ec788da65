#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The same sources as a 32-bit Windows DLL, tested under Wine.
scripts/test-windows.sh
# The append and page order fuzz target, for a bounded time.
scripts/fuzz.sh 60
