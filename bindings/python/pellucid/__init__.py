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

from ._native import (ColorProfileInfo, DocumentDate, DocumentInfo, ImageFacts, ImageInfo, PageOptions, lib,
                      narrow_path, wide_path)

__all__ = [
    "ColorProfileInfo", "Document", "DocumentDate", "ImageFacts", "ImageInfo", "PageOptions", "PellucidError",
    "append", "page_order", "probe", "version", "CODE_NAMES",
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

FILE_UNKNOWN, FILE_JPEG, FILE_TIFF, FILE_PNG, FILE_PNM = 0, 1, 2, 3, 4
FIT_INTO, FIT_FILL, FIT_EXACT, FIT_SHRINK, FIT_ENLARGE = 0, 1, 2, 3, 4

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
    40: "PELLUCID_E_IMAGE_REFUSED",
    41: "PELLUCID_E_BAD_OPTIONS",
    42: "PELLUCID_E_MODE",
    43: "PELLUCID_E_BAD_PASSWORD",
    44: "PELLUCID_E_ENCRYPTION_UNSUPPORTED",
    45: "PELLUCID_E_NULL_PASSWORD",
    50: "PELLUCID_E_BAD_XREF",
    51: "PELLUCID_E_XREF_LOOP",
    52: "PELLUCID_E_BAD_OBJECT",
    53: "PELLUCID_E_BAD_STREAM",
    54: "PELLUCID_E_UNSUPPORTED_FILTER",
    55: "PELLUCID_E_PAGE_TREE_LOOP",
    56: "PELLUCID_E_PAGE_COUNT",
    57: "PELLUCID_E_TOO_DEEP",
    58: "PELLUCID_E_BAD_TEXT",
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


def probe(path, page=0):
    """What page (0-based) of the image file is: an ImageFacts. Raises
    PellucidError when the file cannot be opened; a page that cannot be
    written has writable 0 and the reason in action."""
    facts = ImageFacts()
    result = lib.PellucidProbeImageFile(narrow_path(path), page, ctypes.byref(facts))
    if result not in (1, 40):
        raise PellucidError("PellucidProbeImageFile", result, os.fspath(path))
    return facts


def _date(date):
    if date is None or isinstance(date, DocumentDate):
        return date
    offset = date.utcoffset()
    if offset is None:
        raise ValueError("the date needs a time zone")
    return DocumentDate(date.year, date.month, date.day, date.hour, date.minute, date.second,
                        int(offset.total_seconds()))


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

    def setup_images(self, mode=MODE_PLAIN, password=None, date=None, title=None, author=None, subject=None,
                     keywords=None):
        """Starts a document of image files (PellucidSetupDocument): in mode 0
        with the texts given, Creator and Producer naming pellucid."""
        if isinstance(password, str):
            password = password.encode("utf-8")
        texts = [t.encode("utf-8") if isinstance(t, str) else t for t in (title, author, subject, keywords)]
        date = _date(date)
        _native("PellucidSetupDocument", mode, password, ctypes.byref(date) if date is not None else None,
                ctypes.byref(DocumentInfo(*texts)))

    def add_image(self, image, page=0, options=None):
        """Adds page (0-based) of an image file of any kind, placed by options
        (a PageOptions, or None for the image's own size)."""
        result = lib.PellucidImageFileWrite(narrow_path(image), page,
                                            ctypes.byref(options) if options is not None else None)
        if result != 1:
            raise PellucidError("PellucidImageFileWrite", result, os.fspath(image))

    def add_page(self, image, info):
        """Adds one page from the image file, described by info (ImageInfo)."""
        _native("PellucidFileWrite", narrow_path(image), ctypes.byref(info), detail=os.fspath(image))

    def add_page_bytes(self, data, info):
        """Adds one page from an image file's bytes (bytes or bytearray),
        described by info (ImageInfo), as add_page adds the file."""
        data = bytes(data)
        _native("PellucidMemoryWrite", data, len(data), ctypes.byref(info), detail="the page's bytes")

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
    On any failure the library cuts the file back to the length it had
    when the open took it, so it holds what it held before, and
    PellucidError is raised. A failed page abandons the append (position
    -2): no page of a failed call is kept."""
    path = os.fspath(path)
    pages = list(pages)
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
    # Closes the file on every result but PELLUCID_E_NOT_OPEN; on a failure,
    # or when abandoned, the library has cut the file back before letting go.
    result = close(-2 if failure is not None else at)
    if failure is None and result != 1:
        failure = PellucidError(close.__name__, result, path)
    if failure is not None:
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
