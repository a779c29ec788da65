# SPDX-License-Identifier: Apache-2.0
# Shared by the install and Debian package checks: building the outside
# program both ways and running it.
fail() { echo "FAIL: $*" >&2; exit 1; }

# The outside program's page: tests/fixtures/rgb.jpg, 240 x 320 at 100 dpi.
outside_run() {  # PROGRAM VERSION FIXTURES OUT-PREFIX
  "$1" "$2" "$3/rgb.jpg" 240 320 100 "$4" || fail "$1 failed"
  for mode in plain compact; do
    pages=$(pdfinfo "$4-$mode.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    [ "$pages" = 1 ] || fail "$4-$mode.pdf: pdfinfo finds '${pages}' pages, not 1"
  done
}

# The dynamic section entry of a binary: RUNPATH, RPATH, SONAME, NEEDED.
dynamic_entry() {  # FILE TAG
  readelf -d "$1" | sed -n "s/.*(${2}) *[^\[]*\[\(.*\)\]\$/\1/p"
}
