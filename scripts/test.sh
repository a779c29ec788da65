#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, checks the source layout (layers, file owners,
# source lists), builds, and runs every test: the append and page order
# fuzz target for a bounded time, the same sources as a 32-bit Windows
# DLL under Wine, and last the Linux test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-structure.sh
scripts/build.sh
scripts/fuzz.sh 60
scripts/test-windows.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
