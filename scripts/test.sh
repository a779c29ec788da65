#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test: the fuzz targets
# from a fixed seed over their committed corpus, the fault-injection test
# under the sanitizers, the same sources as a 32-bit Windows DLL under Wine,
# and last the Linux test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/fuzz.sh
scripts/faults.sh
scripts/test-windows.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
