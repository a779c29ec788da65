#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed corpus of the structure reader's tests
# (tests/fixtures/reader/): the same five coloured pages as written by every
# producer at hand, and hand-built layouts (scripts/hand_built_pdfs.py).
# The tests check the reader's page list against qpdf's on each file.
# Needs the built tool (scripts/build.sh), qpdf, gs, ImageMagick (for the
# JPEG pages and two of the PDFs), img2pdf,
# pdftk, mutool, poppler-utils (pdfunite, pdftocairo), python3-reportlab.
# Run it again only to change the fixtures; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/bin/pellucid
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for c in qpdf gs convert img2pdf pdftk mutool pdfunite pdftocairo python3; do
  command -v "$c" >/dev/null || { echo "needs $c" >&2; exit 1; }
done
# Debian's own Python, which has reportlab.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
"$py" -c 'import reportlab' || { echo "needs python3-reportlab" >&2; exit 1; }
out=tests/fixtures/reader
mkdir -p "$out"
rm -f "$out"/*.pdf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SOURCE_DATE_EPOCH=1709284830

colours=('#d03020' '#20a040' '#2040c0' '#e0c010' '#9020b0')
pages=()
for i in 0 1 2 3 4; do
  convert -size 48x64 xc:"${colours[$i]}" -strip -quality 85 -density 16 -units PixelsPerInch "$tmp/p$i.jpg"
  pages+=("$tmp/p$i.jpg")
done

"$tool" create --overwrite --dpi 16 --date 2024-03-01T10:20:30+01:00 "$out/library.pdf" "${pages[@]}"
cp "$out/library.pdf" "$tmp/appended.pdf"
"$tool" append --dpi 16 "$tmp/appended.pdf" "${pages[0]}" >/dev/null
cp "$tmp/appended.pdf" "$out/library-appended.pdf"
"$tool" create --overwrite --dpi 16 --mode compact "$out/library-compact.pdf" "${pages[@]}"
icc=/usr/share/color/icc/ghostscript/srgb.icc
[ -f "$icc" ] && "$tool" create --overwrite --dpi 16 --mode pdfa --icc "$icc" "$out/library-pdfa.pdf" "${pages[@]}"

# qpdf warns about the library's /Size convention and exits 3.
q() { qpdf --deterministic-id "$@" || [ $? -eq 3 ]; }
q --object-streams=disable "$out/library.pdf" "$out/qpdf-plain.pdf"
q --qdf "$out/library.pdf" "$out/qpdf-qdf.pdf"
q --object-streams=generate "$out/library.pdf" "$out/qpdf-objstm.pdf"
q --linearize "$out/library.pdf" "$out/qpdf-linearized.pdf"
q --linearize --object-streams=generate "$out/library.pdf" "$out/qpdf-linearized-objstm.pdf"
# Encrypted files are refused: the reader must say so, not misread them.
qpdf --static-id --encrypt user owner 256 -- "$out/library.pdf" "$out/encrypted-qpdf.pdf" || [ $? -eq 3 ]

gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile="$out/gs.pdf" "$out/library.pdf"
img2pdf --producer img2pdf --creationdate 2024-03-01 --moddate 2024-03-01 -o "$out/img2pdf.pdf" "${pages[@]}"
# Debian's policy.xml forbids ImageMagick's coder named PDF, but the same
# writer answers to two other names: PDFA (its PDF/A form, all pages in one
# file) and EPDF (one page a file, its plain PDF 1.3 form).
convert "${pages[@]}" -density 16 -units PixelsPerInch PDFA:"$out/imagemagick-pdfa.pdf"
convert "${pages[2]}" -density 16 -units PixelsPerInch EPDF:"$out/imagemagick.pdf"
pdftk "$out/library.pdf" cat output "$out/pdftk.pdf"
mutool clean "$out/library.pdf" "$out/mutool-clean.pdf"
mutool clean -gggg -z "$out/library.pdf" "$out/mutool-clean-gz.pdf"
mutool merge -o "$out/mutool-merge.pdf" "$out/library.pdf" 1-3 "$out/img2pdf.pdf" 4-5
# MuPDF's incremental save: an update section in LF after the library's CR LF.
cp "$out/library.pdf" "$out/mutool-incremental.pdf"
cat > "$tmp/incremental.js" <<'JS'
var doc = new PDFDocument(scriptArgs[0]);
doc.getTrailer().get("Info").put("Title", "Saved incrementally (by a script)");
doc.save(scriptArgs[0], "incremental");
JS
mutool run "$tmp/incremental.js" "$out/mutool-incremental.pdf"
pdfunite "$out/library.pdf" "$out/img2pdf.pdf" "$out/pdfunite.pdf"
pdftocairo -pdf "$out/library.pdf" "$out/cairo.pdf"
"$py" - "$out/reportlab.pdf" <<'PY'
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.colors import HexColor
c = canvas.Canvas(sys.argv[1], pagesize=(200, 300), invariant=1)
for colour in ['#d03020', '#20a040', '#2040c0']:
    c.setFillColor(HexColor(colour))
    c.rect(0, 0, 200, 300, fill=1, stroke=0)
    c.showPage()
c.save()
PY
python3 scripts/hand_built_pdfs.py "$out"
# The hand-built nested file as qpdf rewrites it: a stream-form copy of a
# nested tree with generations.
q --object-streams=generate --preserve-unreferenced "$out/nested.pdf" "$out/nested-objstm.pdf"
ls -l "$out"
