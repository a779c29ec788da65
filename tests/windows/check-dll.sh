#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the Windows binaries with objdump: a DLL (Pellucid.dll, Vornex.dll)
# exports exactly the COUNT functions of its header, by their plain names,
# and every binary imports only from Windows' own DLLs and from our own two.
#   check-dll.sh OBJDUMP HEADER COUNT DLL [OTHER.EXE|OTHER.DLL ...]
set -euo pipefail
objdump=$1 header=$2 count=$3 dll=$4
shift 4
status=0

expected=$(grep -o '[A-Z]*_CALL [A-Za-z_0-9]*(' "$header" | sed 's/^[A-Z]*_CALL //; s/($//' | sort)
exported=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
if [ "$(printf '%s\n' "$expected" | wc -l)" -ne "$count" ]; then
  echo "the header declares $(printf '%s\n' "$expected" | wc -l) functions, not $count"; status=1
fi
if [ "$exported" != "$expected" ]; then
  echo "$(basename "$dll") exports:"; printf '  %s\n' $exported
  echo "but the header declares:"; printf '  %s\n' $expected
  status=1
fi

# Windows' own DLLs, and ours.
allowed='^(kernel32|advapi32|bcrypt|msvcrt|pellucid|vornex)\.dll$'
for binary in "$dll" "$@"; do
  [ -f "$binary" ] || continue
  while read -r name; do
    if ! printf '%s\n' "$name" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "$(basename "$binary") imports from $name"; status=1
    fi
  done < <("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done

if [ $status -eq 0 ]; then
  echo "$(basename "$dll"): $(printf '%s\n' "$exported" | wc -l) plain exports; imports only from Windows and our DLLs"
fi
exit $status
