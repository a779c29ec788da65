#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles bindings/dotnet/Pellucid.cs with the document program (Mono's
# mcs) and runs one section of it against the Linux library: "documents"
# (then qpdf checks every PDF it left: exit 0, or 3 with the one warning of
# the /Size convention) or "failures".
#   check-dotnet-documents.sh SECTION LIBRARY SOURCE-DIR RECORD-LAYOUT SCRATCH [PROFILE]
set -euo pipefail
section=$1 library=$2 source=$3 layout=$4 scratch=$5 profile=${6:-}
rm -rf "$scratch"
mkdir -p "$scratch/out"
mcs -nologo -warnaserror -out:"$scratch/documents.exe" "$source/bindings/dotnet/Pellucid.cs" \
  "$source/bindings/dotnet/tests/Documents.cs"
cat >"$scratch/documents.exe.config" <<XML
<configuration>
  <dllmap dll="Pellucid.dll" target="$library"/>
</configuration>
XML
"$layout" >"$scratch/layout.txt"
# Mode 4's documents only where the profile is installed.
extra=()
[ -n "$profile" ] && [ -f "$profile" ] && extra=("$profile")
LC_ALL=C.UTF-8 mono "$scratch/documents.exe" "$section" "$source/tests/fixtures" "$source/include/pellucid.h" \
  "$scratch/layout.txt" "$scratch/out" "${extra[@]}"
[ "$section" = documents ] || exit 0

status=0
checked=0
while IFS= read -r -d '' pdf; do
  checked=$((checked + 1))
  set +e
  said=$(qpdf --check "$pdf" 2>&1)
  code=$?
  set -e
  if ! { [ $code -eq 0 ] || [ $code -eq 3 ]; } ||
    grep '^WARNING' <<<"$said" | grep -vq 'reported number of objects'; then
    echo "FAIL qpdf --check $pdf (exit $code):"
    echo "$said"
    status=1
  fi
done < <(find "$scratch/out/seq" "$scratch/out/conc" "$scratch/out/append" -name '*.pdf' -print0)
echo "qpdf --check read $checked documents"
title=$(pdfinfo "$scratch/out/conc/0/t0-plain.pdf" | sed -n 's/^Title: *//p')
[ "$title" = "Grüße t0-plain.pdf" ] || { echo "FAIL: the UTF-8 title reads as '$title'"; status=1; }
pages=$(pdfinfo "$scratch/out/conc/0/t1-appended.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" = 4 ] || { echo "FAIL: the appended document has $pages pages, not 4"; status=1; }
exit $status
