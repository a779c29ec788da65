#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Writes the hand-built PDF fixtures of the structure reader's tests into the
# folder given: layouts no common producer writes but the format allows.
#   nested.pdf        five pages in a nested tree with inherited /MediaBox,
#                     /Resources, /CropBox and /Rotate, page and node objects
#                     with generations other than 0, an indirect /Kids array,
#                     Info strings with nested parentheses, escapes, octal
#                     codes, a hex string and UTF-16; then an update section
#                     whose lines end in CR alone
#   hybrid.pdf        a classic table whose /XRefStm names a cross-reference
#                     stream for pages kept in an object stream
#   xref-stream.pdf   a cross-reference stream with /Index ranges and the
#                     PNG Paeth predictor, an object stream, /Prev to a
#                     classic section with CR LF lines
# Each page is filled with its own colour, so a page out of place shows.
import sys, zlib

COLOURS = [(0.8, 0.1, 0.1), (0.1, 0.6, 0.2), (0.1, 0.2, 0.8), (0.9, 0.8, 0.1), (0.6, 0.1, 0.7)]


def content(i):
    r, g, b = COLOURS[i]
    body = b'%.2f %.2f %.2f rg 0 0 400 400 re f' % (r, g, b)
    return b'<< /Length %d >>\nstream\n' % len(body) + body + b'\nendstream'


class Pdf:
    def __init__(self, eol=b'\n'):
        self.eol = eol
        self.out = bytearray(b'%PDF-1.5' + eol + b'%\xe2\xe3\xcf\xd3' + eol)
        self.offsets = {}

    def obj(self, num, body, gen=0):
        self.offsets[num] = (len(self.out), gen)
        self.out += b'%d %d obj' % (num, gen) + self.eol + body + self.eol + b'endobj' + self.eol

    def table(self, nums, entry_eol, trailer):
        at = len(self.out)
        self.out += b'xref' + self.eol
        for first, count in runs(sorted(nums)):
            self.out += b'%d %d' % (first, count) + self.eol
            for n in range(first, first + count):
                off, gen = self.offsets.get(n, (0, 65535 if n == 0 else 0))
                kind = b'f' if n == 0 else b'n'
                self.out += b'%010d %05d %s' % (off, gen, kind) + entry_eol
        self.out += b'trailer' + self.eol + trailer + self.eol
        self.out += b'startxref' + self.eol + b'%d' % at + self.eol + b'%%EOF' + self.eol
        return at


def runs(nums):
    out = []
    for n in nums:
        if out and out[-1][0] + out[-1][1] == n:
            out[-1][1] += 1
        else:
            out.append([n, 1])
    return [tuple(r) for r in out]


def nested(path):
    p = Pdf()
    # 1 catalog; 2 root Pages; 3 Info; 4 node A (gen 1); 5 node B; 6 node C;
    # 7 the indirect Kids array of B; 10.. pages, 20.. contents.
    p.obj(1, b'<< /Type /Catalog /Pages 2 0 R >>')
    p.obj(2, b'<< /Type /Pages /Kids [4 1 R 12 0 R 5 0 R] /Count 5 /MediaBox [0 0 400 400]'
             b' /Resources << /ProcSet [/PDF] >> /Rotate 90 >>')
    p.obj(3, b'<< /Title (A \\(nested\\) tree (with balanced) parentheses \\\\ and a backslash)'
             b' /Author <FEFF00C9006C00E9006E0065> /Subject (octal \\351t\\351 and \\n newline)'
             b' /Keywords (one\\\ntwo) /Creator (hand) /Producer (itext-paulo-155 \\(itextpdf.sf.net - lowagie.com\\))'
             b' /CreationDate (D:20240301102030+01\'00\') /Custom /SomeName /Trapped /False >>')
    p.obj(4, b'<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 2 R] /Count 2 /CropBox [10 10 390 390] >>', gen=1)
    p.obj(5, b'<< /Type /Pages /Parent 2 0 R /Kids 7 0 R /Count 2 /Rotate 0 >>')
    p.obj(6, b'<< /Type /Pages /Parent 5 0 R /Kids [13 0 R 14 0 R] /Count 2 /MediaBox [0 0 300 500] >>')
    p.obj(7, b'[6 0 R]')
    parents = {10: b'4 1 R', 11: b'4 1 R', 12: b'2 0 R', 13: b'6 0 R', 14: b'6 0 R'}
    for i, num in enumerate(range(10, 15)):
        p.obj(num, b'<< /Type /Page /Parent %s /Contents %d 0 R >>' % (parents[num], 20 + i),
              gen=2 if num == 11 else 0)
        p.obj(20 + i, content(i))
    nums = [0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24]
    first = p.table(nums, b' \n', b'<< /Size 25 /Root 1 0 R /Info 3 0 R /ID [<0123456789abcdef0123456789abcdef>'
                    b' <0123456789abcdef0123456789abcdef>] >>')
    # An update whose lines end in CR alone: a new Info.
    p.eol = b'\r'
    p.obj(3, b'<< /Title (A \\(nested\\) tree (with balanced) parentheses \\\\ and a backslash)'
             b' /Author <FEFF00C9006C00E9006E0065> /Subject (octal \\351t\\351 and \\n newline)'
             b' /Keywords (one\\\ntwo) /Creator (hand) /Producer (itext-paulo-155 \\(itextpdf.sf.net - lowagie.com\\))'
             b' /CreationDate (D:20240301102030+01\'00\') /ModDate (D:20240302000000Z) /Custom /SomeName'
             b' /Trapped /False >>')
    p.table([3], b' \r', b'<< /Size 25 /Root 1 0 R /Info 3 0 R /Prev %d /ID [<0123456789abcdef0123456789abcdef>'
            b' <00112233445566778899aabbccddeeff>] >>' % first)
    open(path, 'wb').write(p.out)


def paeth_rows(rows, width):
    # Each row filtered with the Paeth predictor (PNG filter 4).
    out, prev = bytearray(), bytes(width)
    for row in rows:
        out.append(4)
        for i in range(width):
            a = row[i - 1] if i > 0 else 0
            b = prev[i]
            c = prev[i - 1] if i > 0 else 0
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            out.append((row[i] - pred) & 0xFF)
        prev = row
    return bytes(out)


def xref_stream_body(entries, index, size, extra=b'', predictor=True):
    widths = (1, 4, 2)
    rows = [bytes([t]) + f2.to_bytes(4, 'big') + f3.to_bytes(2, 'big') for t, f2, f3 in entries]
    width = sum(widths)
    data = paeth_rows(rows, width) if predictor else b''.join(rows)
    data = zlib.compress(data)
    parms = b' /DecodeParms << /Predictor 12 /Columns %d >>' % width if predictor else b''
    return (b'<< /Type /XRef /Size %d /W [1 4 2] /Index [%s] /Filter /FlateDecode%s /Length %d%s >>\nstream\n'
            % (size, b' '.join(b'%d %d' % r for r in index), parms, len(data), extra) + data + b'\nendstream')


def object_stream(objs):
    head, body = b'', b''
    for num, text in objs:
        head += b'%d %d ' % (num, len(body))
        body += text + b'\n'
    data = zlib.compress(head + body)
    return (b'<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n'
            % (len(objs), len(head), len(data)) + data + b'\nendstream'), [n for n, _ in objs]


def hybrid(path):
    p = Pdf(b'\r\n')
    p.obj(1, b'<< /Type /Catalog /Pages 2 0 R >>')
    p.obj(3, b'<< /Producer (hybrid) /Title <48796272696420286869782920>  >>')
    for i in range(3):
        p.obj(20 + i, content(i))
    stm, inside = object_stream([(2, b'<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 /MediaBox [0 0 200 300] >>')]
                                + [(10 + i, b'<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>' % (20 + i)) for i in range(3)])
    p.obj(30, stm)
    entries = [(2, 30, i) for i in range(len(inside))]
    xs_at = len(p.out)
    p.out += b'31 0 obj\r\n' + xref_stream_body(entries, [(2, 1), (10, 3)], 32) + b'\r\nendobj\r\n'
    p.offsets[31] = (xs_at, 0)
    # The table leaves the objects of the stream out; old readers see no pages.
    p.table([0, 1, 3, 20, 21, 22, 30, 31], b'\r\n',
            b'<< /Size 32 /Root 1 0 R /Info 3 0 R /XRefStm %d >>' % xs_at)
    open(path, 'wb').write(p.out)


def xref_stream(path):
    p = Pdf(b'\r\n')
    p.obj(1, b'<< /Type /Catalog /Pages 2 0 R >>')
    p.obj(2, b'<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 /MediaBox [0 0 200 300] >>')
    p.obj(3, b'<< /Producer (first) >>')
    for i in range(2):
        p.obj(10 + i, b'<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>' % (20 + i))
        p.obj(20 + i, content(i))
    first = p.table([0, 1, 2, 3, 10, 11, 20, 21], b'\r\n', b'<< /Size 22 /Root 1 0 R /Info 3 0 R >>')
    # The update: a third page, a new Pages node and Info in an object stream.
    p.obj(22, content(2))
    stm, inside = object_stream([(2, b'<< /Type /Pages /Kids [12 0 R 10 0 R 11 0 R] /Count 3 /MediaBox [0 0 200 300] >>'),
                                 (3, b'<< /Producer (second \\(update\\)) >>'),
                                 (12, b'<< /Type /Page /Parent 2 0 R /Contents 22 0 R >>')])
    p.obj(23, stm)
    at = len(p.out)
    entries = [(2, 23, 0), (2, 23, 1), (2, 23, 2), (1, p.offsets[22][0], 0), (1, p.offsets[23][0], 0), (1, at, 0)]
    p.out += (b'24 0 obj\r\n' + xref_stream_body(entries, [(2, 2), (12, 1), (22, 3)], 25,
                                                   b' /Root 1 0 R /Info 3 0 R /Prev %d' % first) + b'\r\nendobj\r\n')
    p.out += b'startxref\r\n%d\r\n%%%%EOF\r\n' % at
    open(path, 'wb').write(p.out)


if __name__ == '__main__':
    folder = sys.argv[1]
    nested(folder + '/nested.pdf')
    hybrid(folder + '/hybrid.pdf')
    xref_stream(folder + '/xref-stream.pdf')
