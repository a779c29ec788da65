#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The C interface's documents follow the header: every function pellucid.h
# exports is in the .def file of Pellucid.dll, in the synopsis of
# pellucid.3 and in the README's table of exports, and nothing else is in
# the .def file. When the interface gains a function, this names what to
# add where.
#   check-interface-docs.sh HEADER DEF-FILE MAN-PAGE README
set -euo pipefail
header=$1 def=$2 man=$3 readme=$4
status=0
exported=$(sed -n 's/^PELLUCID_API .* PELLUCID_CALL \(Pellucid[A-Za-z0-9]*\)(.*/\1/p' "$header" | sort)
[ -n "$exported" ] || { echo "no exported functions in $header"; exit 1; }
listed=$(sed -n 's/^ *\(Pellucid[A-Za-z0-9]*\)@[0-9]*$/\1/p' "$def" | sort)
synopsis=$(awk '/^\.SH SYNOPSIS/ {on = 1; next} /^\.SH / {on = 0} on' "$man")
for name in $exported; do
  grep -qx "$name" <<<"$listed" || { echo "$(basename "$def") lacks $name"; status=1; }
  grep -qE "[ \"*]$name\(" <<<"$synopsis" || { echo "the synopsis of $(basename "$man") lacks $name"; status=1; }
  grep -qF "| \`$name\` |" "$readme" || { echo "the table of exports in $(basename "$readme") lacks $name"; status=1; }
done
for name in $listed; do
  grep -qx "$name" <<<"$exported" || { echo "$(basename "$def") lists $name, which the header does not export"; status=1; }
done
[ $status -eq 0 ] && echo "the .def file, pellucid.3 and the README name the $(wc -w <<<"$exported") exported functions"
exit $status
