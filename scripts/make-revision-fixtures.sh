#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the committed fixtures of the cut-revision tests
# (tests/fixtures/revisions/): files of several revisions, each written by
# another program's incremental update, whose tails the tests cut at every
# point that matters:
#   mutool-pages.pdf   the library's five pages, a page added by MuPDF's
#                      incremental save, then /Title set by another (LF)
#   signed-twice.pdf   the library's pages, a page added by MuPDF, then two
#                      signatures by podofosign (two updates)
#   stream-update.pdf  qpdf's object-stream form of the five pages, and a
#                      page appended by this library's tool: an update whose
#                      section is a cross-reference stream (CR LF)
# Needs the built tool (scripts/build.sh), mutool, podofosign, openssl, qpdf
# and ImageMagick. Run it again only to change the fixtures; the results
# are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/bin/pellucid
[ -x "$tool" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for c in mutool podofosign openssl qpdf convert; do
  command -v "$c" >/dev/null || { echo "needs $c" >&2; exit 1; }
done
out=tests/fixtures/revisions
mkdir -p "$out"
rm -f "$out"/*.pdf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/add-page.js" <<'JS'
var doc = new PDFDocument(scriptArgs[0]);
var page = doc.addPage([0, 0, 200, 300], 0, null, "0 0 1 rg 20 20 160 260 re f");
doc.insertPage(-1, page);
doc.save(scriptArgs[0], "incremental");
JS
cat > "$tmp/set-title.js" <<'JS'
var doc = new PDFDocument(scriptArgs[0]);
doc.getTrailer().get("Info").put("Title", doc.newString("Set by a later update"));
doc.save(scriptArgs[0], "incremental");
JS

cp tests/fixtures/reader/library.pdf "$out/mutool-pages.pdf"
mutool run "$tmp/add-page.js" "$out/mutool-pages.pdf"
mutool run "$tmp/set-title.js" "$out/mutool-pages.pdf"

cp tests/fixtures/reader/library.pdf "$tmp/paged.pdf"
mutool run "$tmp/add-page.js" "$tmp/paged.pdf"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -days 3650 \
  -subj /CN=Pellucid-Test 2>/dev/null
podofosign -in "$tmp/paged.pdf" -out "$tmp/signed.pdf" -cert "$tmp/cert.pem" -pkey "$tmp/key.pem" \
  -field-name First
podofosign -in "$tmp/signed.pdf" -out "$out/signed-twice.pdf" -cert "$tmp/cert.pem" -pkey "$tmp/key.pem" \
  -field-name Second

cp tests/fixtures/reader/qpdf-objstm.pdf "$out/stream-update.pdf"
convert -size 40x60 xc:'#20a040' -strip -quality 85 -density 16 -units PixelsPerInch "$tmp/page.jpg"
"$tool" append -q "$out/stream-update.pdf" "$tmp/page.jpg"
ls -l "$out"
