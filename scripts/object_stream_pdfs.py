#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Writes PDFs whose object streams cost a reader far more than their size
# into the folder given (the structure reader's fuzz corpus and its
# time-bounded tests):
#   objstm-alternating.pdf  2,000 pages alternating between two object
#                           streams that each inflate to 96 MiB: one pads
#                           after its objects, the other between them
#   objstm-many.pdf         300 pages, each in an object stream of its own
#                           that inflates to 512 KiB
#   objstm-huge.pdf         ten pages in one object stream of 128 MiB
#   objstm-big-objects.pdf  300 pages alternating between three object
#                           streams, each also holding a 24 MiB array: their
#                           objects' own bytes outgrow what the reader keeps
#   objstm-length-chain.pdf an object stream whose /Length is in another
#                           object stream whose /Length is in another ...,
#                           twelve deep
#   objstm-extends.pdf      object streams whose /Extends run in a circle
# Each is a few hundred KiB at most; qpdf --show-npages reads each in well
# under a second (the chain twelve deep it reads too). With "small" after
# the folder, the same shapes come scaled down to the fuzzer's 16 KiB
# inputs (fuzz/corpus/pdfread).
#   scripts/object_stream_pdfs.py tests/fixtures/objstm
#   scripts/object_stream_pdfs.py fuzz/corpus/pdfread small
import os, sys, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hand_built_pdfs import Pdf, xref_stream_body, runs  # noqa: E402

MiB = 1024 * 1024


def padded_stream(objs, between=0, end=0, extra=b''):
    head, body = b'', b''
    for num, text in objs:
        head += b'%d %d ' % (num, len(body))
        body += text + b'\n' + b' ' * between
    body += b' ' * end
    data = zlib.compress(head + body, 9)
    return (b'<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d%s >>\nstream\n'
            % (len(objs), len(head), len(data), extra) + data + b'\nendstream')


def finish(p, packed, path, size):
    """packed: number -> (stream number, index). Plain objects are in p.offsets."""
    xref_num = size
    at = len(p.out)
    p.offsets[xref_num] = (at, 0)
    nums = sorted(set(p.offsets) | set(packed) | {0})
    entries = []
    for n in nums:
        if n == 0:
            entries.append((0, 0, 65535))
        elif n in packed:
            entries.append((2, packed[n][0], packed[n][1]))
        else:
            entries.append((1, p.offsets[n][0], 0))
    index = runs(nums)
    p.out += (b'%d 0 obj\n' % xref_num +
              xref_stream_body(entries, index, xref_num + 1, b' /Root 1 0 R', predictor=False) + b'\nendobj\n')
    p.out += b'startxref\n%d\n%%%%EOF\n' % at
    with open(path, 'wb') as f:
        f.write(p.out)


def page(num):
    return b'<< /Type /Page /Parent 2 0 R >>'


def tree(p, kids):
    p.obj(1, b'<< /Type /Catalog /Pages 2 0 R >>')
    p.obj(2, b'<< /Type /Pages /Count %d /MediaBox [0 0 200 300] /Kids [%s] >>'
          % (len(kids), b' '.join(b'%d 0 R' % k for k in kids)))


def spread(path, pages, streams, first_stream, pad_between=0, pad_end=0, big=0):
    # Page i goes into stream i % streams, so that lookups in page order
    # alternate between the streams.
    p = Pdf()
    kids = list(range(10, 10 + pages))
    tree(p, kids)
    packed = {}
    for s in range(streams):
        mine = [(k, page(k)) for i, k in enumerate(kids) if i % streams == s]
        if big:
            mine.append((first_stream + streams + s, b'[' + b'0 ' * (big // 2) + b']'))
        number = first_stream + s
        pads_between = pad_between and s % 2
        p.obj(number, padded_stream(mine, between=pad_between if pads_between else 0,
                                    end=0 if pads_between else pad_end))
        for index, (k, _) in enumerate(mine):
            packed[k] = (number, index)
    finish(p, packed, path, max(list(packed) + list(p.offsets)) + 1)


def length_chain(path, depth):
    # Built from the end: stream 100 + depth has a direct /Length; stream
    # 100 + d (d < depth) takes its /Length from object 201 + d, the one
    # integer of stream 100 + d + 1.
    p = Pdf()
    kids = [10, 11]
    tree(p, kids)
    packed, lengths = {}, {}
    # The compressed size of stream d's data depends only on stream d - 1's
    # length: found from the first stream on.
    for d in range(depth + 1):
        objs = [(k, page(k)) for k in kids] if d == 0 else [(200 + d, b'%d' % lengths[d - 1])]
        head, body = b'', b''
        for num, text in objs:
            head += b'%d %d ' % (num, len(body))
            body += text + b'\n'
        lengths[d] = len(zlib.compress(head + body, 9))
    # Now every length is known: write them, each stream's /Length in the next.
    for d in range(depth + 1):
        number = 100 + d
        objs = [(k, page(k)) for k in kids] if d == 0 else [(200 + d, b'%d' % lengths[d - 1])]
        head, body = b'', b''
        for num, text in objs:
            head += b'%d %d ' % (num, len(body))
            body += text + b'\n'
        data = zlib.compress(head + body, 9)
        length = b'%d' % len(data) if d == depth else b'%d 0 R' % (200 + d + 1)
        p.obj(number, b'<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %s >>\nstream\n'
              % (len(objs), len(head), length) + data + b'\nendstream')
        for index, (k, _) in enumerate(objs):
            packed[k] = (number, index)
    finish(p, packed, path, 300)


def extends_circle(path):
    p = Pdf()
    kids = [10, 11, 12]
    tree(p, kids)
    packed = {}
    for s in range(3):
        number = 100 + s
        p.obj(number, padded_stream([(kids[s], page(kids[s]))], extra=b' /Extends %d 0 R' % (100 + (s + 1) % 3)))
        packed[kids[s]] = (number, 0)
    finish(p, packed, path, 200)


if __name__ == '__main__':
    # "small": the same shapes scaled down to fit the fuzzer's 16 KiB inputs,
    # and to inflate to little enough that it tries thousands of them a
    # second (the cost itself is the time-bounded tests' business).
    folder, small = sys.argv[1], sys.argv[2:] == ['small']
    pages, stream, many, many_pad, huge, big = (100, 256 * 1024, 20, 16 * 1024, MiB, 64 * 1024) if small else \
        (2000, 96 * MiB, 300, MiB // 2, 128 * MiB, 24 * MiB)
    spread(folder + '/objstm-alternating.pdf', pages, 2, 5000, pad_between=stream // (pages // 2), pad_end=stream)
    spread(folder + '/objstm-many.pdf', many, many, 5000, pad_end=many_pad)
    spread(folder + '/objstm-huge.pdf', 10, 1, 5000, pad_end=huge)
    spread(folder + '/objstm-big-objects.pdf', pages // 10 * 3 // 2, 3, 5000, big=big)
    length_chain(folder + '/objstm-length-chain.pdf', 12)
    extends_circle(folder + '/objstm-extends.pdf')
