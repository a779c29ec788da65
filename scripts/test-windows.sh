#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds the Windows binaries (Pellucid.dll, pellucid.exe, the test
# programs) into build-windows/ with mingw-w64, runs the tests under Wine,
# and checks what they wrote with the Linux readers and the Linux library
# of build/ (made by scripts/build.sh, which this runs too).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-windows-deps.sh
scripts/build.sh >/dev/null

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCID_WERROR=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DPELLUCID_LINUX_BUILD="$root/build" >/dev/null
cmake --build build-windows -j"$(nproc)"

# A Wine of its own in the build folder: console programs only, so no
# display, no Mono or Gecko prompts, and no debug chatter.
export WINEPREFIX="$root/build-windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine turns Windows' Unicode file names into the Unix locale's bytes: in a
# UTF-8 locale they are the UTF-8 names the Linux side expects, while the
# plain C locale of a bare machine cannot hold non-ASCII names at all.
export LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# One wineserver for the whole run, and Wine's own services started here
# with their output to /dev/null: started by the first test program they
# would hold its output open and keep ctest waiting.
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

ctest --test-dir build-windows --output-on-failure --timeout 300 -j"$(nproc)"
