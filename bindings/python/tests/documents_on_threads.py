# SPDX-License-Identifier: Apache-2.0
"""The same documents made twice: on many threads at once, and one after
another. Each is made in its mode from pages of every kind, then appended
to. test_documents_on_threads.py runs this under a frozen clock and compares
the two sets.

    python3 documents_on_threads.py OUT THREADS PER_THREAD

OUT/concurrent/ and OUT/serial/ then hold, for thread T and document D,
tT-dD.made.pdf (the document as made) and tT-dD.pdf (after its append);
OUT/times.json the seconds each set took."""
import concurrent.futures
import json
import os
import shutil
import sys
import threading
import time

import pellucid

FIXTURES = os.environ["PELLUCID_FIXTURES"]
PROFILE = "/usr/share/color/icc/ghostscript/srgb.icc"  # Ghostscript's sRGB, an ICC version 2 profile
WHEN = pellucid.DocumentDate(2024, 3, 1, 10, 20, 30, 3600)
A5 = pellucid.PageOptions(41953, 59528, pellucid.FIT_INTO, 1000, 0, 0, 0)


class Page:
    """One page and the way it is handed over: described (a JPEG or fax
    TIFF copied as its ImageInfo says), as bytes, or read from the file."""

    def __init__(self, file, info=None, from_memory=False, page=0, options=None):
        self.file, self.info, self.from_memory, self.page, self.options = file, info, from_memory, page, options

    def add(self, document):
        path = os.path.join(FIXTURES, self.file)
        if self.from_memory:
            with open(path, "rb") as image:
                document.add_page_bytes(image.read(), self.info)
        elif self.info is not None:
            document.add_page(path, self.info)
        else:
            document.add_image(path, self.page, self.options)


PAGES = [
    Page("rgb.jpg", pellucid.ImageInfo(pellucid.IMAGE_JPEG, 240, 320, 100, 100)),
    Page("gray.jpg", pellucid.ImageInfo(pellucid.IMAGE_JPEG, 240, 320, 150, 150), from_memory=True),
    Page("fax-g3.tif", pellucid.ImageInfo(pellucid.IMAGE_FAX, 300, 212, 200, 200)),
    Page("images/im-g4-3pages.tif", page=1),
    Page("images/rgb.png", options=A5),
    Page("images/scan.pbm"),
    Page("images/scan.ppm", options=A5),
    Page("images/palette-lzw.tif"),
    Page("images/orient-6.jpg"),
    Page("images/gray.png"),
    Page("fax-g3.tif", pellucid.ImageInfo(pellucid.IMAGE_FAX, 300, 212, 200, 200), from_memory=True),
]


class Spec:
    """What document D of thread T is: its mode, pages, texts and append."""

    def __init__(self, thread, number):
        self.mode = (thread + number) % 5
        self.password = f"secret {thread}.{number}" if self.mode in (1, 3) else None
        start = thread * 7 + number * 3
        self.pages = [PAGES[(start + 4 * k) % len(PAGES)] for k in range(2 + number % 3)]
        self.appended = [PAGES[(start + 5 + 3 * k) % len(PAGES)] for k in range(1 + (thread + number) % 2)]
        self.at = number % (len(self.pages) + 2) - 1  # -1 (after the last page) to the page count
        self.title = f"Thread {thread}, document {number}"


def name(thread, number):
    return f"t{thread:02d}-d{number:02d}"


def make(folder, thread, number, profile):
    spec = Spec(thread, number)
    path = os.path.join(folder, name(thread, number) + ".pdf")
    with pellucid.Document.create(path, spec.mode, password=spec.password,
                                  date=WHEN if spec.mode in (0, 4) else None,
                                  title=spec.title if spec.mode == 0 else None,
                                  profile=profile if spec.mode == 4 else None) as document:
        for page in spec.pages:
            page.add(document)
    shutil.copyfile(path, os.path.join(folder, name(thread, number) + ".made.pdf"))
    with pellucid.Document.append_to(path, password=spec.password, date=WHEN) as document:
        for page in spec.appended:
            page.add(document)
        document.close(at=spec.at)


def main(out, threads, per_thread):
    with open(PROFILE, "rb") as icc:
        profile = icc.read()
    concurrent_folder, serial_folder = os.path.join(out, "concurrent"), os.path.join(out, "serial")
    os.makedirs(concurrent_folder)
    os.makedirs(serial_folder)
    start = threading.Barrier(threads)

    def one_thread(thread):
        start.wait()  # every thread at work at once
        for number in range(per_thread):
            make(concurrent_folder, thread, number, profile)

    began = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        for done in [pool.submit(one_thread, thread) for thread in range(threads)]:
            done.result()
    concurrent_seconds = time.monotonic() - began
    began = time.monotonic()
    for thread in range(threads):
        for number in range(per_thread):
            make(serial_folder, thread, number, profile)
    serial_seconds = time.monotonic() - began
    with open(os.path.join(out, "times.json"), "w") as times:
        json.dump({"concurrent": concurrent_seconds, "serial": serial_seconds}, times)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
