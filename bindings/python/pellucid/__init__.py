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
and its PELLUCID_* name. Arguments are checked before the library is called:
a wrong type raises TypeError, a value the library cannot take as it is (a
NUL byte in a path, password or text, which C would take as its end; an
integer beyond the 32 bits it would be cut to) ValueError, each naming the
argument. The library keeps one document per process and is not
thread-safe; so is this binding.
"""
import ctypes
import datetime
import os

from ._native import (_WINDOWS, ColorProfileInfo, DocumentDate, DocumentInfo, ImageFacts, ImageInfo, PageOptions,
                      WidePath, checked_bytes, checked_int, checked_record, checked_text, lib, narrow_path)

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
    46: "PELLUCID_E_CANCELLED",
    47: "PELLUCID_E_FLUSH",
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
    """A call of the library failed: code is its result, name the code's name,
    message the library's own words for why (PellucidLastErrorMessage, read
    on the failing call's thread as the error is made), or the binding's
    where the binding itself refused."""

    def __init__(self, function, code, detail=""):
        self.function = function
        self.code = code
        self.name = CODE_NAMES.get(code, "unknown code")
        said = f"{function} answered {code} ({self.name})"
        if function.startswith("Pellucid"):
            text = lib.PellucidLastErrorMessage()
            self.message = text.decode("utf-8", "replace") if text else ""
        else:
            self.message = detail
        shown = f"{said}: {detail}" if detail else said
        if self.message and self.message != detail:
            shown += f" ({self.message})"
        super().__init__(shown)


def version():
    """The version of the library that is loaded, such as "0.1.0"."""
    return lib.PellucidVersion().decode("ascii")


__version__ = version()


def probe(path, page=0):
    """What page (0-based) of the image file is: an ImageFacts. Raises
    PellucidError when the file cannot be opened; a page that cannot be
    written has writable 0 and the reason in action."""
    name = narrow_path(path, "path")
    page = checked_int("page", page, 0)
    facts = ImageFacts()
    result = lib.PellucidProbeImageFile(name, page, ctypes.byref(facts))
    if result not in (1, 40):
        raise PellucidError("PellucidProbeImageFile", result, os.fspath(path))
    return facts


def _date(date):
    if date is None or isinstance(date, DocumentDate):
        return date
    if not isinstance(date, datetime.datetime):
        raise TypeError(f"date must be None, a DocumentDate or a datetime, not {type(date).__name__}")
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
        name = narrow_path(path, "path")
        self.path = os.fspath(path)
        self._open = False
        _native("PellucidOpenOverWrite", name, 1 if overwrite else 0,
                detail=f"cannot open {self.path} (it exists, cannot be created, or a document is open)")
        self._open = True

    def setup(self, mode=MODE_PLAIN, password=None, date=None, creator=CREATOR_DEFAULT):
        """Chooses the output mode and starts the document, before any page.

        password: modes 1 and 3 (str or bytes); date: a DocumentDate or a
        timezone-aware datetime, for mode 0 (None: now)."""
        mode = _mode(mode)
        creator = checked_int("creator", creator)
        if creator not in (CREATOR_DEFAULT, CREATOR_SYMBOL_SCAN):
            raise ValueError(f"creator must be CREATOR_DEFAULT (1) or CREATOR_SYMBOL_SCAN (2), not {creator}")
        password = checked_text("password", password)
        date = _date(date)
        _native("PellucidSetupId", mode, password, ctypes.byref(date) if date is not None else None, creator)

    def set_color_profile(self, data, components=3):
        """Mode 4: the ICC output profile (bytes), kept until the close."""
        data = checked_bytes("data", data)
        if checked_int("components", components) not in (1, 3):
            raise ValueError(f"components must be 1 (grey) or 3 (RGB), not {components}")
        self._profile = ctypes.create_string_buffer(data, len(data))
        profile = ColorProfileInfo(2 if components == 3 else 1, len(data),
                                   ctypes.cast(self._profile, ctypes.c_void_p))
        _native("PellucidSetColorProfile", ctypes.byref(profile))

    def setup_images(self, mode=MODE_PLAIN, password=None, date=None, title=None, author=None, subject=None,
                     keywords=None):
        """Starts a document of image files (PellucidSetupDocument): in mode 0
        with the texts given, Creator and Producer naming pellucid."""
        mode = _mode(mode)
        password = checked_text("password", password)
        texts = [checked_text(name, text, utf8=True) for name, text in
                 (("title", title), ("author", author), ("subject", subject), ("keywords", keywords))]
        date = _date(date)
        _native("PellucidSetupDocument", mode, password, ctypes.byref(date) if date is not None else None,
                ctypes.byref(DocumentInfo(*texts)))

    def add_image(self, image, page=0, options=None):
        """Adds page (0-based) of an image file of any kind, placed by options
        (a PageOptions, or None for the image's own size)."""
        name = narrow_path(image, "image")
        page = checked_int("page", page, 0)
        options = checked_record("options", options, PageOptions, optional=True)
        result = lib.PellucidImageFileWrite(name, page, ctypes.byref(options) if options is not None else None)
        if result != 1:
            raise PellucidError("PellucidImageFileWrite", result, os.fspath(image))

    def add_page(self, image, info):
        """Adds one page from the image file, described by info (ImageInfo)."""
        name = narrow_path(image, "image")
        info = checked_record("info", info, ImageInfo)
        _native("PellucidFileWrite", name, ctypes.byref(info), detail=os.fspath(image))

    def add_page_bytes(self, data, info):
        """Adds one page from an image file's bytes (bytes or bytearray),
        described by info (ImageInfo), as add_page adds the file."""
        data = checked_bytes("data", data)
        info = checked_record("info", info, ImageInfo)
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


def _wide(path, function):
    """WidePath(path), for function. Where the descriptor that carries a
    name the wide functions cannot take is not had, it fails as the
    library's open would have."""
    try:
        return WidePath(path, "path")
    except OSError as error:
        shown = os.fsdecode(os.fspath(path))
        raise PellucidError(function, 4, f"{shown} cannot be opened: {error.strerror}") from error


def _mode(mode):
    mode = checked_int("mode", mode)
    # The library takes any other value as mode 0: a slip would give a
    # document without the protection asked for.
    if not MODE_PLAIN <= mode <= MODE_PDFA:
        raise ValueError(f"mode must be from MODE_PLAIN (0) to MODE_PDFA (4), not {mode}")
    return mode


def append(path, pages, at=-1):
    """Adds pages to the existing PDF at path by an incremental update.

    pages: (image path, ImageInfo) pairs. at: -1 puts them after the last
    page, 0 to the page count before that page. Answers the new page count
    once the update is on disk.
    On any failure the library cuts the file back to the length it had
    when the open took it, so it holds what it held before, and
    PellucidError is raised. A failed page abandons the append (position
    -2): no page of a failed call is kept; so does any exception raised
    while the append is open (KeyboardInterrupt too), which then propagates.
    Every argument is checked before the file is opened."""
    # Windows: the ANSI code page cannot name every file, UTF-16 can (and
    # no descriptor is taken there); POSIX: the narrow open takes a name's
    # bytes as they are.
    if _WINDOWS:
        wide = WidePath(path, "path")
    else:
        name = narrow_path(path, "path")
    path = os.fspath(path)
    if isinstance(pages, (str, bytes)) or not hasattr(pages, "__iter__"):
        raise TypeError(f"pages must be an iterable of (image path, ImageInfo) pairs, not {type(pages).__name__}")
    checked = []
    for index, page in enumerate(pages):
        if not isinstance(page, (tuple, list)) or len(page) != 2:
            raise TypeError(f"pages[{index}] must be an (image path, ImageInfo) pair")
        image, info = page
        checked.append((narrow_path(image, f"pages[{index}] image"), os.fspath(image),
                        checked_record(f"pages[{index}] info", info, ImageInfo)))
    # -2 abandons; that is this function's own business.
    at = checked_int("at", at, -1)
    count = ctypes.c_int32(0)
    route = None
    # The commit serves either route, and has the update on disk before it
    # lets go of the file.
    close = lib.PellucidAppendCommit
    settled = False
    failure = None
    try:
        if _WINDOWS:
            opener = "PellucidAppendWriteOpenW"
            route = lib.PellucidAppendWriteOpenW(wide.text, ctypes.byref(count))
        else:
            opener = "PellucidAppendWriteOpen"
            route = lib.PellucidAppendWriteOpen(name, ctypes.byref(count))
        if route == APPEND_FAST:
            write = lib.PellucidFileAppendWrite
        elif route == APPEND_FIRMWARE:
            write = lib.PellucidFileAppendWriteForKestrelFirmRoute
        else:
            settled = True  # nothing is open
            raise PellucidError(opener, route, path)
        for image, shown, info in checked:
            result = write(image, ctypes.byref(info))
            if result != 1:
                failure = PellucidError(write.__name__, result, shown)
                break
        # Closes the file on every result but PELLUCID_E_NOT_OPEN; on a
        # failure, or when abandoned, the library has cut the file back
        # before letting go.
        result = close(-2 if failure is not None else at, None)
        settled = True
    except BaseException:
        # Left open, the append would hold the file locked and every later
        # call of the process would answer busy. Abandoned, the file is cut
        # back to what it held; when
        # the exception came after a failed open or after the close, this
        # close answers PELLUCID_E_NOT_OPEN and changes nothing.
        if not settled:
            close(-2, None)
        raise
    if failure is None and result != 1:
        failure = PellucidError(close.__name__, result, path)
    if failure is not None:
        raise failure
    return count.value + len(checked)


def page_order(path, count=None):
    """For each page in ascending object-number order, its 0-based position.

    count: the page count when known, checked against the file's. The
    library is asked for the page count and then for the order of that
    many pages, both through a read-only open (a read-only file is
    served); what is allocated follows the file, never count."""
    if count is not None:
        count = checked_int("count", count, 0)
    with _wide(path, "PellucidGetPageCount") as wide:
        shown = os.fsdecode(os.fspath(path))
        pages = ctypes.c_int32(0)
        result = lib.PellucidGetPageCount(wide.text, ctypes.byref(pages))
        if result not in (APPEND_FAST, APPEND_FIRMWARE):
            raise PellucidError("PellucidGetPageCount", result, shown)
        if count is not None and count != pages.value:
            raise PellucidError("page_order", 28, f"{shown} has {pages.value} page{'' if pages.value == 1 else 's'}, "
                                                  f"not the {count} that count says")
        if pages.value == 0:
            return []
        out = (ctypes.c_int32 * pages.value)()
        result = lib.PellucidGetPageOrderReadOnly(wide.text, pages.value, out)
        if result not in (APPEND_FAST, APPEND_FIRMWARE):
            # 28: the file changed between the two reads.
            raise PellucidError("PellucidGetPageOrderReadOnly", result, shown)
        return list(out)
