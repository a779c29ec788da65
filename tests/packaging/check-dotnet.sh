#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles bindings/dotnet/Pellucid.cs with a small program (Mono's mcs) and
# runs it against the Linux library: the declarations, their marshalling of
# UTF-16 paths, records and out arrays are what a C# caller on Windows gets,
# but for the calling convention (StdCall there, the one C convention here).
#   check-dotnet.sh LIBRARY SOURCE-DIR VERSION SCRATCH
set -euo pipefail
library=$1 source=$2 version=$3 scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch/out"
mcs -nologo -warnaserror -out:"$scratch/sample.exe" "$source/bindings/dotnet/Pellucid.cs" \
  "$source/bindings/dotnet/tests/Sample.cs"
# Mono finds "Pellucid.dll" as this library.
cat >"$scratch/sample.exe.config" <<XML
<configuration>
  <dllmap dll="Pellucid.dll" target="$library"/>
</configuration>
XML
LC_ALL=C.UTF-8 mono "$scratch/sample.exe" "$version" "$source/tests/fixtures" "$scratch/out"
pdfinfo "$scratch/out/Grüße.pdf" | grep -Eq '^Pages:\s+2$' || { echo "FAIL: pdfinfo does not find 2 pages"; exit 1; }
echo "the C# program ran against $(basename "$library")"
