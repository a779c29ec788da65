#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, checks the source layout (layers, file owners,
# source lists), builds, and runs every test: the fuzz targets from a fixed
# seed over their committed corpus, the fault-injection test under the
# sanitizers, documents on many threads at once under ThreadSanitizer, the
# same sources as a 32-bit Windows DLL under Wine, and last
# the Linux test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Windows tests need 32-bit Wine: say so before the machine changes.
if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null \
   || ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep "install ok installed" >/dev/null; then
  echo "test.sh: the Windows tests run the 32-bit DLL under Wine, so this adds the i386 architecture"
  echo "test.sh: to dpkg and installs wine32:i386 and mingw-w64 (scripts/apt-packages-windows.txt)"
fi
scripts/install-deps.sh scripts/apt-packages.txt
scripts/check-structure.sh
scripts/build.sh
scripts/fuzz.sh
scripts/faults.sh
scripts/threads.sh
scripts/test-windows.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
