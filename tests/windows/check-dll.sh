#!/usr/bin/env bash
# Checks the Windows binaries with objdump: Pellucid.dll exports exactly the
# functions of the public header, by their plain names, and every binary
# imports only from Windows' own DLLs and from our own two.
#   check-dll.sh OBJDUMP HEADER PELLUCID.DLL [OTHER.EXE|OTHER.DLL ...]
set -euo pipefail
objdump=$1 header=$2 dll=$3
shift 3
status=0

expected=$(grep -o 'PELLUCID_CALL [A-Za-z]*(' "$header" | sed 's/PELLUCID_CALL //; s/($//' | sort)
exported=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
if [ "$(printf '%s\n' "$expected" | wc -l)" -ne 15 ]; then
  echo "the header declares $(printf '%s\n' "$expected" | wc -l) functions, not 15"; status=1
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
