#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks what the Windows binaries ship with: each is stripped (no symbol
# table, no debug sections) and carries a version resource naming the
# project version and its own file name; the MSVC-named import library
# imports every export of the .def from Pellucid.dll.
#   check-release.sh PREFIX VERSION DEF IMPORT-LIBRARY BINARY...
set -euo pipefail
prefix=$1 version=$2 def=$3 implib=$4
shift 4
status=0
IFS=. read -r major minor patch <<<"$version"
for binary in "$@"; do
  name=$(basename "$binary")
  if "$prefix-objdump" -h "$binary" | grep '\.debug_' >/dev/null; then echo "$name has debug sections"; status=1; fi
  if ! "$prefix-objdump" -t "$binary" | grep 'no symbols' >/dev/null; then echo "$name has a symbol table"; status=1; fi
  rc=$("$prefix-windres" -i "$binary" -O rc 2>/dev/null) || { echo "$name has no resources"; status=1; continue; }
  for line in "FILEVERSION $major, $minor, $patch, 0" "VALUE \"FileVersion\", \"$version\"" \
              "VALUE \"ProductVersion\", \"$version\"" "VALUE \"OriginalFilename\", \"$name\""; do
    grep -qF "$line" <<<"$rc" || { echo "$name: its version resource lacks: $line"; status=1; }
  done
done
imports=$("$prefix-nm" "$implib" | sed -n 's/^.* I __imp__\(.*\)$/\1/p' | sort)
expected=$(sed -n 's/^    \([A-Za-z]*@[0-9]*\)$/\1/p' "$def" | sort)
[ "$imports" = "$expected" ] || { echo "$(basename "$implib") imports:"; echo "$imports"; echo "the .def exports:"; echo "$expected"; status=1; }
grep -qa 'Pellucid.dll' "$implib" || { echo "$(basename "$implib") does not name Pellucid.dll"; status=1; }
[ $status -eq 0 ] && echo "stripped, version $version in each resource; $(basename "$implib") imports the $(wc -l <<<"$expected") exports"
exit $status
