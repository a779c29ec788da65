#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that are missing: always what building and
# running needs, which is build-essential and the Build-Depends of
# debian/control (less debhelper, which only the package build itself
# needs), and then the packages of each LIST given, one a line (testing:
# scripts/apt-packages.txt; the Windows build: scripts/apt-packages-windows.txt).
# A list that names packages of another architecture (name:i386) gets that
# architecture added first, and says so.
#   scripts/install-deps.sh [LIST...]
set -euo pipefail
cd "$(dirname "$0")/.."

# The Build-Depends field of the source paragraph: each relation's first
# alternative, without versions, architectures or build profiles.
build_depends() {
  awk '/^$/ {exit} /^[^ \t#]/ {on = ($0 ~ /^Build-Depends:/)} on' debian/control |
    sed 's/^Build-Depends://; /^\s*#/d' | tr '\n' ' ' | tr ',' '\n' |
    sed 's/|.*//; s/([^)]*)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/\s//g' | grep -v '^$' | grep -vx 'debhelper-compat'
}

wanted=(build-essential)
mapfile -t -O 1 wanted < <(build_depends)
for list in "$@"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -v '^\s*#' "$list" | sed 's/\s.*//' | grep -v '^$')
done
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
  if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -x "$arch" >/dev/null; then
    echo "adding the $arch architecture to dpkg (dpkg --add-architecture $arch) for: $(printf '%s\n' "${missing[@]}" | grep ":$arch\$" | tr '\n' ' ')"
    $sudo dpkg --add-architecture "$arch"
  fi
done
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
