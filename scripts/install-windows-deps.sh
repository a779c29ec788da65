#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the Windows build and its tests need and the machine lacks:
# the mingw-w64 cross compiler and 32-bit Wine (scripts/apt-packages-windows.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/install-deps.sh scripts/apt-packages-windows.txt
