#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark: one page far larger than memory should hold whole, re-encoded
# (not copied): a 20000 x 20000 grey LZW TIFF (400 MB decoded) and a
# 10000 x 10000 colour LZW TIFF (300 MB), each made into a PDF with
# `pellucid create`, with img2pdf and with tiff2pdf; prints wall time and
# peak memory of each, and the decoded size for scale.
#
#   bench/large_page_memory.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/pellucid"
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for t in img2pdf tiff2pdf pnmtotiff python3 /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "needs $t (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Blocks of 1000 x 1000 pixels of one level each, as Netpbm, then LZW TIFF
# in strips of 64 rows (untimed).
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def write(path, side, channels):
    with open(path, "wb") as f:
        f.write(b"P%d\n%d %d\n255\n" % (6 if channels == 3 else 5, side, side))
        for y in range(side):
            row = b"".join(bytes([(bx * 12 + (y // 1000) * 5 + c * 40) & 255 for c in range(channels)]) * 1000
                           for bx in range(side // 1000))
            f.write(row)
write(work + "/grey.pgm", 20000, 1)
write(work + "/colour.ppm", 10000, 3)
PY
pnmtotiff -lzw -rowsperstrip 64 "$work/grey.pgm" > "$work/grey.tif" 2>/dev/null
pnmtotiff -lzw -rowsperstrip 64 "$work/colour.ppm" > "$work/colour.tif" 2>/dev/null
rm -f "$work/grey.pgm" "$work/colour.ppm"

# Prints "seconds peak_kib" of one run, or "failed".
measure() {
  rm -f "$work/out.pdf"
  if /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2>&1; then cat "$work/time.txt"; else echo "failed -"; fi
}
mib() { [ "$1" = - ] && echo - || awk "BEGIN{ printf \"%.1f\", $1 / 1024 }"; }

printf "%-8s %12s | %-22s | %-22s | %-22s\n" input "decoded MiB" "pellucid s / MiB" "img2pdf s / MiB" "tiff2pdf s / MiB"
for kind in grey colour; do
  in="$work/$kind.tif"
  decoded=$([ $kind = grey ] && echo 381.5 || echo 286.1)
  read -r ps pk < <(measure "$tool" create -q --dpi 300 "$work/out.pdf" "$in")
  # Both refuse such pages by default (a decompression bomb guard, an
  # allocation limit): lifted here.
  read -r is ik < <(measure img2pdf --pillow-limit-break -o "$work/out.pdf" "$in")
  read -r ts tk < <(measure tiff2pdf -m 0 -z -o "$work/out.pdf" "$in")
  printf "%-8s %12s | %8s s %9s MiB | %8s s %9s MiB | %8s s %9s MiB\n" "$kind" "$decoded" "$ps" "$(mib "$pk")" \
    "$is" "$(mib "$ik")" "$ts" "$(mib "$tk")"
done
