# SPDX-License-Identifier: Apache-2.0
"""Pellucid: turn scanned page images into PDF files.

A pure-Python binding of the C interface (libpellucid) over ctypes::

    import pellucid

    page = pellucid.ImageInfo(pellucid.IMAGE_JPEG, 2480, 3508, 300, 300)
    with pellucid.Document("scan.pdf", overwrite=True) as document:
        document.setup(pellucid.MODE_PLAIN)
        document.add_page("page1.jpg", page)

    pellucid.append("scan.pdf", [("page2.jpg", page)], at=-1)
    print(pellucid.page_order("scan.pdf"))

Every failure raises PellucidError, which carries the library's result code
and its PELLUCID_* name. The library keeps one document per process and is
not thread-safe; so is this binding.
"""
import ctypes
import os

from ._native import ColorProfileInfo, DocumentDate, ImageInfo, lib, narrow_path, wide_path

__all__ = [
    "ColorProfileInfo", "Document", "DocumentDate", "ImageInfo", "PellucidError",
    "append", "page_order", "version", "CODE_NAMES",
]

IMAGE_JPEG = 1
IMAGE_FAX = 2

MODE_PLAIN = 0
MODE_ENCRYPTED = 1
MODE_HIGH_COMPRESSION = 2
MODE_SECURE = 3
MODE_PDFA = 4

CREATOR_DEFAULT = 1
CREATOR_SYMBOL_SCAN = 2

APPEND_FAST = 1
APPEND_FIRMWARE = 34

# The result codes of pellucid.h by number. The native functions answer 1
# or 0; the append functions and the page order query the rest.
CODE_NAMES = {
    0: "PELLUCID_FAILED",
    1: "PELLUCID_OK",
    2: "PELLUCID_E_NULL_PATH",
    3: "PELLUCID_E_NOT_OPEN",
    4: "PELLUCID_E_OPEN_FILE",
    5: "PELLUCID_E_BUSY",
    6: "PELLUCID_E_NULL_OUT",
    7: "PELLUCID_E_TOO_SHORT",
    8: "PELLUCID_E_NOT_PDF",
    9: "PELLUCID_E_NO_EOF",
    10: "PELLUCID_E_NO_STARTXREF",
    11: "PELLUCID_E_NO_TRAILER",
    12: "PELLUCID_E_NO_SIZE",
    13: "PELLUCID_E_INFO_NOT_IN_XREF",
    14: "PELLUCID_E_PAGES_NOT_IN_XREF",
    15: "PELLUCID_E_INFO_TEXTS",
    16: "PELLUCID_E_KIDS",
    17: "PELLUCID_E_NO_MEMORY",
    18: "PELLUCID_E_READ",
    19: "PELLUCID_E_NOTHING_APPENDED",
    20: "PELLUCID_E_WRITE_PAGES",
    21: "PELLUCID_E_WRITE_INFO",
    22: "PELLUCID_E_WRITE_XREF",
    23: "PELLUCID_E_WRITE_TRAILER",
    24: "PELLUCID_E_WRITE_IMAGE",
    25: "PELLUCID_E_WRITE_CONTENT",
    26: "PELLUCID_E_WRITE_PAGE",
    27: "PELLUCID_E_BAD_PAGE",
    28: "PELLUCID_E_COUNT_MISMATCH",
    30: "PELLUCID_E_NO_INFO_KEY",
    31: "PELLUCID_E_NO_ROOT",
    32: "PELLUCID_E_NO_PAGES_KEY",
    33: "PELLUCID_E_CATALOG_NOT_FOUND",
    34: "PELLUCID_APPEND_FIRMWARE",
    35: "PELLUCID_E_ENCRYPTED",
    36: "PELLUCID_E_TOO_LARGE",
}


class PellucidError(Exception):
    """A call of the library failed: code is its result, name the code's name."""

    def __init__(self, function, code, detail=""):
        self.function = function
        self.code = code
        self.name = CODE_NAMES.get(code, "unknown code")
        message = f"{function} answered {code} ({self.name})"
        super().__init__(f"{message}: {detail}" if detail else message)


def version():
    """The version of the library that is loaded, such as "0.1.0"."""
    return lib.PellucidVersion().decode("ascii")


__version__ = version()


def _native(function, *arguments, detail=""):
    """Calls a native function (1 success, 0 failure)."""
    result = getattr(lib, function)(*arguments)
    if result != 1:
        raise PellucidError(function, result, detail)


class Document:
    """A new PDF: opened, set up once, given pages, and closed.

    The library keeps one document per process, so open one at a time. As a
    context manager the document is closed on leaving the block; when the
    block raises, it is still closed (releasing the file) and the block's
    exception is what propagates.
    """

    def __init__(self, path, overwrite=False):
        self.path = os.fspath(path)
        self._open = False
        _native("PellucidOpenOverWrite", narrow_path(self.path), 1 if overwrite else 0,
                detail=f"cannot open {self.path} (it exists, cannot be created, or a document is open)")
        self._open = True

    def setup(self, mode=MODE_PLAIN, password=None, date=None, creator=CREATOR_DEFAULT):
        """Chooses the output mode and starts the document, before any page.

        password: modes 1 and 3 (str or bytes); date: a DocumentDate or a
        timezone-aware datetime, for mode 0 (None: now)."""
        if isinstance(password, str):
            password = password.encode("utf-8")
        if date is not None and not isinstance(date, DocumentDate):
            offset = date.utcoffset()
            if offset is None:
                raise ValueError("the date needs a time zone")
            date = DocumentDate(date.year, date.month, date.day, date.hour, date.minute, date.second,
                                int(offset.total_seconds()))
        _native("PellucidSetupId", mode, password, ctypes.byref(date) if date is not None else None, creator)

    def set_color_profile(self, data, components=3):
        """Mode 4: the ICC output profile (bytes), kept until the close."""
        self._profile = ctypes.create_string_buffer(bytes(data), len(data))
        profile = ColorProfileInfo(2 if components == 3 else 1, len(data),
                                   ctypes.cast(self._profile, ctypes.c_void_p))
        _native("PellucidSetColorProfile", ctypes.byref(profile))

    def add_page(self, image, info):
        """Adds one page from the image file, described by info (ImageInfo)."""
        _native("PellucidFileWrite", narrow_path(image), ctypes.byref(info), detail=os.fspath(image))

    def close(self):
        """Finishes the document; raises when it is not complete."""
        if not self._open:
            return
        self._open = False
        self._profile = None
        _native("PellucidClose", detail=f"{self.path} is not complete")

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.close()
        elif self._open:
            self._open = False
            lib.PellucidClose()
        return False


def append(path, pages, at=-1):
    """Adds pages to the existing PDF at path by an incremental update.

    pages: (image path, ImageInfo) pairs. at: -1 puts them after the last
    page, 0 to the page count before that page. Answers the new page count.
    On any failure the file is cut back to its old length, so it holds what
    it held before, and PellucidError is raised."""
    path = os.fspath(path)
    pages = list(pages)
    old_size = os.path.getsize(path)
    count = ctypes.c_int32(0)
    route = lib.PellucidAppendWriteOpen(narrow_path(path), ctypes.byref(count))
    if route == APPEND_FAST:
        write, close = lib.PellucidFileAppendWrite, lib.PellucidAppendClose
    elif route == APPEND_FIRMWARE:
        write, close = lib.PellucidFileAppendWriteForKestrelFirmRoute, lib.PellucidAppendCloseForKestrelFirmRoute
    else:
        raise PellucidError("PellucidAppendWriteOpen", route, path)
    failure = None
    for image, info in pages:
        result = write(narrow_path(image), ctypes.byref(info))
        if result != 1:
            failure = PellucidError(write.__name__, result, os.fspath(image))
            break
    result = close(at)  # closes the file on every result but 3
    if failure is None and result != 1:
        failure = PellucidError(close.__name__, result, path)
    if failure is not None:
        os.truncate(path, old_size)
        raise failure
    return count.value + len(pages)


def page_order(path, count=None):
    """For each page in ascending object-number order, its 0-based position.

    count: the page count when known; otherwise 1, 2, ... are tried in turn."""
    wide = wide_path(path)

    def query(n):
        out = (ctypes.c_int32 * n)()
        return lib.PellucidGetPageOrderToBinaryOrder(wide, n, out), list(out)

    if count is not None:
        result, order = query(count)
        if result not in (APPEND_FAST, APPEND_FIRMWARE):
            raise PellucidError("PellucidGetPageOrderToBinaryOrder", result, os.fspath(path))
        return order
    n = 1
    while True:
        result, order = query(n)
        if result in (APPEND_FAST, APPEND_FIRMWARE):
            return order
        if result != 28:  # PELLUCID_E_COUNT_MISMATCH: try the next count
            raise PellucidError("PellucidGetPageOrderToBinaryOrder", result, os.fspath(path))
        n += 1
