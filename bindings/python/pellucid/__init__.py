# SPDX-License-Identifier: Apache-2.0
"""Pellucid: turn scanned page images into PDF files.

A pure-Python binding of the C interface (libpellucid) over ctypes::

    import pellucid

    when = pellucid.DocumentDate(2024, 3, 1, 10, 20, 30, 3600)  # or an aware datetime
    with pellucid.Document.create("scan.pdf", date=when, title="Scans") as document:
        document.add_image("page1.tif")        # JPEG, TIFF, PNG or PNM, read from the file
        document.add_image("fax.tif", page=2)  # a page of a multi-page file
    with pellucid.Document.append_to("scan.pdf") as document:
        document.add_image("page2.png", options=pellucid.PageOptions(59528, 84189))
        document.close(at=0)                   # before the first page
    print(pellucid.page_order("scan.pdf"))

Each Document is one document handle of the library (PellucidDocument):
documents are independent, any number may be open at once, and each may be
used from several threads, its calls taken one at a time (its own lock);
calls on different documents run in parallel, as ctypes lets go of the
interpreter during each. A new document is written under a temporary name
beside its target and moved to its name by a close that succeeds, so a
failure, a cancel() or a block left by an exception leaves nothing there.

Every failure raises PellucidError, which carries the cause's result code,
its PELLUCID_* name and the library's message. Arguments are checked before
the library is called: a wrong type raises TypeError, a value the library
cannot take as it is (a NUL byte in a path, password or text, which C would
take as its end; an integer beyond the 32 bits it would be cut to)
ValueError, each naming the argument.
"""
import ctypes
import datetime
import os
import threading

from ._native import (_WINDOWS, AddOptions, AppendOptions, CloseOptions, ColorProfileInfo, CreateOptions,
                      DocumentDate, DocumentInfo, ImageFacts, ImageInfo, PageOptions, WidePath, checked_bytes,
                      checked_int, checked_record, checked_text, document_last_error, lib, narrow_path,
                      thread_last_error)

__all__ = [
    "ColorProfileInfo", "Document", "DocumentDate", "ImageFacts", "ImageInfo", "PageOptions", "PellucidError",
    "append", "page_order", "probe", "result_name", "result_text", "version", "CODE_NAMES",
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

_OK = 1
_CREATE_REPLACE = 1
_CREATE_IN_PLACE = 2
_CLOSE_AT_POSITION = 1
_E_NOTHING_APPENDED, _E_CANCELLED, _E_COUNT_MISMATCH, _E_CLOSED, _E_CALL_ORDER = 19, 46, 28, 62, 65

# The result codes of pellucid.h by number, as the library names them (it
# keeps the one table of them; every code it defines is below 256). The
# document functions answer 1 or the code of the cause; the classic page
# writes 1 or 0, the append functions and the page order queries the rest.
CODE_NAMES = {code: lib.PellucidResultName(code).decode("ascii")
              for code in range(256) if lib.PellucidResultName(code) is not None}


def result_name(code):
    """The name pellucid.h gives a result code ("PELLUCID_E_NOT_PDF"; 1 is
    "PELLUCID_OK"), or None for a code it does not define."""
    name = lib.PellucidResultName(checked_int("code", code))
    return name.decode("ascii") if name is not None else None


def result_text(code):
    """The library's short English text for a result code ("an unknown
    result code" for one it does not define)."""
    return lib.PellucidResultText(checked_int("code", code)).decode("utf-8")


class PellucidError(Exception):
    """A call of the library failed: function is the library function (or,
    where no library function was to be called, the binding's), code the
    cause's result code, name the code's name, message the library's own
    words for why (the document's last error for a call on a document,
    else the calling thread's, read as the error is made), or the
    binding's where the binding itself refused. detail is what the call
    was about (a file name)."""

    def __init__(self, function, code, message="", detail=""):
        self.function = function
        self.code = code
        self.name = CODE_NAMES.get(code, "unknown code")
        self.message = message
        shown = f"{function} answered {code} ({self.name})"
        if detail:
            shown += f": {detail}"
        if self.message and self.message != detail:
            shown += f" ({self.message})"
        super().__init__(shown)


def _thread_failure(function, result, detail=""):
    """The error of a failed call that is not on a document, from this
    thread's last error. Where the function answers only 0, the code is the
    one that names the cause."""
    code, message = thread_last_error()
    return PellucidError(function, result if result != 0 or code == 0 else code, message, detail)


def _binding_refusal(function, code, why):
    return PellucidError(function, code, message=why, detail=why)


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
        raise _thread_failure("PellucidProbeImageFile", result, os.fspath(path))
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


def _mode(mode):
    mode = checked_int("mode", mode)
    # The classic set-up takes any other value as mode 0: a slip would give
    # a document without the protection asked for.
    if not MODE_PLAIN <= mode <= MODE_PDFA:
        raise ValueError(f"mode must be from MODE_PLAIN (0) to MODE_PDFA (4), not {mode}")
    return mode


def _texts(title, author, subject, keywords):
    return [checked_text(name, text, utf8=True) for name, text in
            (("title", title), ("author", author), ("subject", subject), ("keywords", keywords))]


def _profile(data, components, argument="components"):
    """The ColorProfileInfo of ICC bytes, and the buffer it points into,
    which the library reads until the document ends."""
    data = checked_bytes("profile" if argument != "components" else "data", data)
    if checked_int(argument, components) not in (1, 3):
        raise ValueError(f"{argument} must be 1 (grey) or 3 (RGB), not {components}")
    kept = ctypes.create_string_buffer(data, len(data))
    return ColorProfileInfo(2 if components == 3 else 1, len(data), ctypes.cast(kept, ctypes.c_void_p)), kept


class _SetUp:
    """What a new document is made with (PellucidCreateOptions)."""

    def __init__(self, mode, password, date, texts, profile=None, creator=0):
        self.mode, self.password, self.date, self.texts, self.profile = mode, password, date, texts, profile
        self.creator = creator  # 0: pellucid's document information; else PellucidSetupId's kind


# Where a Document is: not yet made (the two-step form, before setup()),
# set up in mode 4 and waiting for its profile, open on a handle, or ended.
_NOT_SET_UP, _AWAITING_PROFILE, _OPEN, _ENDED = range(4)


class Document:
    """One PDF being made, or one existing PDF being appended to: a
    document handle of the library.

    Document.create(path, ...) makes a new one, set up at once;
    Document.append_to(path) opens an existing PDF for an incremental
    update. Document(path) and then setup() or setup_images() (and
    set_color_profile() in mode 4) is the earlier two-step form of create:
    nothing is made until the set-up, which is where an existing file is
    refused.

    Pages are added with add_image() (any kind, read from the file),
    add_page() and add_page_bytes() (a JPEG or fax TIFF copied as its
    ImageInfo describes it). close() finishes the document: a new one is
    moved to its name, an append's update is put on disk. As a context
    manager the document is closed on leaving the block; left by an
    exception it is abandoned instead, as abandon() does: nothing is left
    at the name, an append's file is as it was, and the block's exception
    is what propagates. A document dropped without a close is abandoned
    too.

    Calls on one document from several threads are taken one at a time;
    cancel() alone is not held up by them: it makes the call running on the
    document, and every later one, fail with PELLUCID_E_CANCELLED, and the
    document is abandoned.
    """

    def __init__(self, path, overwrite=False, *, replace=None, in_place=False):
        """path: the PDF to make. overwrite (or replace): an existing PDF
        at path is replaced by the close; without it an existing file is
        refused (PELLUCID_E_EXISTS). in_place: written at path from the
        start, with no temporary file and no flush at the close, as the
        classic functions write: a failure leaves what was written."""
        if replace is not None and overwrite:
            raise TypeError("overwrite and replace say the same: give one of them")
        replace = bool(overwrite if replace is None else replace)
        self._target = WidePath(path, "path") if _WINDOWS else narrow_path(path, "path")
        self.path = os.fspath(path)
        self._flags = (_CREATE_REPLACE if replace else 0) | (_CREATE_IN_PLACE if in_place else 0)
        self._lock = threading.Lock()  # one call on the document at a time
        # The handle's lifetime against cancel(), which does not wait for
        # the lock; reentrant, for a cancel() from a signal handler.
        self._life = threading.RLock()
        self._handle = None
        self._state = _NOT_SET_UP
        self._set_up = None
        self._kept = ()  # what the library reads after the call that was given it
        self._cancelled = False
        self._appending = False
        self._made = False  # closed with success

    @classmethod
    def create(cls, path, mode=MODE_PLAIN, *, password=None, date=None, title=None, author=None, subject=None,
               keywords=None, profile=None, profile_components=3, replace=False, in_place=False):
        """A new document at path, set up at once (PellucidDocumentCreate).

        mode: MODE_PLAIN (0) to MODE_PDFA (4). password: modes 1 and 3 (str
        or bytes). date: a DocumentDate or a timezone-aware datetime, for
        modes 0 and 4 (None: now). title, author, subject, keywords: mode
        0's document information (UTF-8). profile: mode 4's output ICC
        profile (bytes) of profile_components (1 or 3) components, required
        there and refused in the other modes. replace, in_place: as for
        Document()."""
        document = cls(path, replace=replace, in_place=in_place)
        mode = _mode(mode)
        password = checked_text("password", password)
        date = _date(date)
        texts = _texts(title, author, subject, keywords)
        profile = _profile(profile, profile_components, "profile_components") if profile is not None else None
        with document._lock:
            document._make("PellucidDocumentCreate", _SetUp(mode, password, date, texts, profile))
        return document

    @classmethod
    def append_to(cls, path, password=None, date=None):
        """The existing PDF at path, opened for pages to be added by an
        incremental update (PellucidDocumentAppend); password: an
        encrypted file's user or owner password; date: the update's
        modification date (a DocumentDate or a timezone-aware datetime;
        None: the time of the close), so that the same pages and date give
        the same update. The file is held, without sharing, until the close
        or abandon()."""
        document = cls(path)
        password = checked_text("password", password)
        date = _date(date)
        options = AppendOptions(password=password, date=ctypes.pointer(date) if date is not None else None)
        out = ctypes.c_void_p()
        with document._lock:
            if _WINDOWS:
                function = "PellucidDocumentAppendW"
                result = lib.PellucidDocumentAppendW(document._target.text, ctypes.byref(options), ctypes.byref(out))
            else:
                function = "PellucidDocumentAppend"
                result = lib.PellucidDocumentAppend(document._target, ctypes.byref(options), ctypes.byref(out))
            if result != _OK:
                document._state = _ENDED
                raise _thread_failure(function, result, document.path)
            document._appending = True
            document._hold(out.value)
        return document

    # -- the two-step form of create ------------------------------------

    def setup(self, mode=MODE_PLAIN, password=None, date=None, creator=CREATOR_DEFAULT):
        """Chooses the output mode and makes the document, before any page.

        password: modes 1 and 3 (str or bytes); date: a DocumentDate or a
        timezone-aware datetime, for modes 0 and 4 (None: now). Mode 4 is
        made by set_color_profile(), which gives its profile. Called again
        before the first page, it makes the document afresh. Mode 0 carries
        the document information PellucidSetupId writes for creator."""
        mode = _mode(mode)
        creator = checked_int("creator", creator)
        if creator not in (CREATOR_DEFAULT, CREATOR_SYMBOL_SCAN):
            raise ValueError(f"creator must be CREATOR_DEFAULT (1) or CREATOR_SYMBOL_SCAN (2), not {creator}")
        password = checked_text("password", password)
        date = _date(date)
        self._two_step("setup", _SetUp(mode, password, date, [None] * 4, creator=creator))

    def setup_images(self, mode=MODE_PLAIN, password=None, date=None, title=None, author=None, subject=None,
                     keywords=None):
        """setup() with mode 0's document information: the texts given,
        Creator and Producer naming pellucid."""
        mode = _mode(mode)
        password = checked_text("password", password)
        texts = _texts(title, author, subject, keywords)
        date = _date(date)
        self._two_step("setup_images", _SetUp(mode, password, date, texts))

    def set_color_profile(self, data, components=3):
        """Mode 4, after setup(MODE_PDFA): the ICC output profile (bytes),
        kept until the document ends; makes the document."""
        profile = _profile(data, components)
        with self._lock:
            self._usable("set_color_profile")
            if self._state != _AWAITING_PROFILE:
                raise _binding_refusal("set_color_profile", _E_CALL_ORDER,
                                       f"{self.path}: a colour profile comes after setup(MODE_PDFA) only")
            set_up = self._set_up
            set_up.profile = profile
            self._make("PellucidDocumentCreate", set_up)

    def _two_step(self, function, set_up):
        with self._lock:
            self._usable(function)
            if self._state == _OPEN:
                # Before the first page the classic set-up could be repeated;
                # the document made by the first is abandoned for the new one.
                if self._appending or self._flags & _CREATE_IN_PLACE or self._count_locked() != 0:
                    raise _binding_refusal(function, _E_CALL_ORDER,
                                           f"{self.path}: the set-up comes once, before the first page")
                self._end_locked()
                self._state = _NOT_SET_UP
            if set_up.mode == MODE_PDFA:
                self._set_up = set_up
                self._state = _AWAITING_PROFILE
            else:
                self._make("PellucidDocumentCreate", set_up)

    def _make(self, function, set_up):
        """Makes the document (the lock held)."""
        profile = set_up.profile[0] if set_up.profile is not None else None
        options = CreateOptions(
            flags=self._flags, mode=set_up.mode, password=set_up.password,
            date=ctypes.pointer(set_up.date) if set_up.date is not None else None,
            info=DocumentInfo(*set_up.texts), profile=ctypes.pointer(profile) if profile is not None else None,
            creator_kind=set_up.creator)
        out = ctypes.c_void_p()
        if _WINDOWS:
            function += "W"
            result = lib.PellucidDocumentCreateW(self._target.text, ctypes.byref(options), ctypes.byref(out))
        else:
            result = lib.PellucidDocumentCreate(self._target, ctypes.byref(options), ctypes.byref(out))
        if result != _OK:
            raise _thread_failure(function, result, self.path)
        self._set_up = None
        self._kept = (set_up.profile, set_up.date)
        self._hold(out.value)

    def _hold(self, handle):
        with self._life:
            self._handle = handle
            self._state = _OPEN
            if self._cancelled:  # a cancel() that came while the document was being made
                lib.PellucidDocumentCancel(handle)

    # -- pages ----------------------------------------------------------

    def add_image(self, image, page=0, options=None):
        """Adds page (0-based) of an image file of any kind (JPEG, TIFF,
        PNG, PNM), read from the file and placed by options (a
        PageOptions, or None for the image's own size)."""
        name = narrow_path(image, "image")
        page = checked_int("page", page, 0)
        options = checked_record("options", options, PageOptions, optional=True)
        add = AddOptions(page=page, placement=options if options is not None else PageOptions())
        self._call("PellucidDocumentAddFile", name, ctypes.byref(add), detail=os.fspath(image))

    def add_page(self, image, info):
        """Adds one page from a JPEG or fax TIFF file, described by info
        (ImageInfo) and copied as it is."""
        name = narrow_path(image, "image")
        info = checked_record("info", info, ImageInfo)
        add = AddOptions(described=ctypes.pointer(info))
        self._call("PellucidDocumentAddFile", name, ctypes.byref(add), detail=os.fspath(image))

    def add_page_bytes(self, data, info):
        """Adds one page from an image file's bytes (bytes, bytearray or
        memoryview), described by info (ImageInfo), as add_page adds the
        file; the bytes are read during the call only."""
        data = checked_bytes("data", data)
        info = checked_record("info", info, ImageInfo)
        add = AddOptions(described=ctypes.pointer(info))
        self._call("PellucidDocumentAddMemory", data, len(data), ctypes.byref(add), detail="the page's bytes")

    @property
    def page_count(self):
        """The pages the document has: an append's file's and those added."""
        with self._lock:
            if self._state == _ENDED:
                self._usable("page_count")
            return self._count_locked() if self._handle is not None else 0

    def _count_locked(self):
        count = ctypes.c_int32(0)
        result = lib.PellucidDocumentPageCount(self._handle, ctypes.byref(count))
        if result != _OK:
            raise self._failure("PellucidDocumentPageCount", result)
        return count.value

    # -- the end --------------------------------------------------------

    def close(self, at=None):
        """Finishes the document; raises when it cannot be made (no page, a
        write that failed), and the document is then abandoned. at: for an
        append, the position (0 to the file's page count) of the page the
        new pages go before; None or -1 puts them after the last page. A
        close after one that succeeded does nothing; after abandon(), a
        failed close or a cancel() it raises (PELLUCID_E_CLOSED,
        PELLUCID_E_CANCELLED): the document was not made."""
        if at is not None:
            at = checked_int("at", at, -1)
        options = CloseOptions(flags=_CLOSE_AT_POSITION if at not in (None, -1) else 0,
                               position=at if at not in (None, -1) else 0)
        with self._lock:
            if self._made:
                return
            try:
                if self._state == _NOT_SET_UP:
                    self._usable("close")
                    raise _binding_refusal("close", _E_NOTHING_APPENDED,
                                           f"{self.path}: it was not set up and has no page, so no document was made")
                if self._state == _AWAITING_PROFILE:
                    self._make("PellucidDocumentCreate", self._set_up)  # the library says what is missing
                self._usable("close")
                result = lib.PellucidDocumentClose(self._handle, ctypes.byref(options))
                if result != _OK:
                    raise self._failure("PellucidDocumentClose", result)
                self._made = True
            finally:
                self._end_locked()

    def abandon(self):
        """Ends the document without closing it (PellucidDocumentFree):
        nothing is left at its name, an append's file is as it was. Does
        nothing after the close."""
        with self._lock:
            self._end_locked()

    def cancel(self):
        """Asks that the document be abandoned, from any thread, without
        waiting for the call running on it: that call (if any) and every
        later one fail with PELLUCID_E_CANCELLED (a close already past its
        last check succeeds)."""
        with self._life:
            self._cancelled = True
            if self._handle is not None:
                lib.PellucidDocumentCancel(self._handle)

    def _end_locked(self):
        with self._life:
            handle, self._handle = self._handle, None
            self._state = _ENDED
        self._set_up = None
        if handle is not None:
            lib.PellucidDocumentFree(handle)
        self._kept = ()

    def _usable(self, function):
        """Refuses a call on a document that has ended or was cancelled
        before it was made (the lock held)."""
        if self._cancelled and self._handle is None:
            raise _binding_refusal(function, _E_CANCELLED, f"{self.path}: the document was cancelled")
        if self._state == _ENDED:
            raise _binding_refusal(function, _E_CLOSED, f"{self.path}: the document is closed (or abandoned)")

    def _call(self, function, *arguments, detail=""):
        with self._lock:
            self._usable(function)
            if self._state == _NOT_SET_UP:
                raise _binding_refusal(function, _E_CALL_ORDER,
                                       f"{self.path}: the document is not set up (setup() comes first)")
            if self._state == _AWAITING_PROFILE:
                self._make("PellucidDocumentCreate", self._set_up)  # the library says what is missing
            result = getattr(lib, function)(self._handle, *arguments)
            if result != _OK:
                raise self._failure(function, result, detail)

    def _failure(self, function, result, detail=""):
        _, message = document_last_error(self._handle)
        return PellucidError(function, result, message, detail)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.close()
        else:
            self.abandon()
        return False

    def __del__(self):
        # A document dropped without a close is abandoned, as its handle is
        # freed (the lock is not needed: nothing else holds the object).
        handle = getattr(self, "_handle", None)
        if handle is not None:
            self._handle = None
            try:
                lib.PellucidDocumentFree(handle)
            except Exception:  # the interpreter is shutting down
                pass


def _wide(path, function):
    """WidePath(path), for function. Where the descriptor that carries a
    name the wide functions cannot take is not had, it fails as the
    library's open would have."""
    try:
        return WidePath(path, "path")
    except OSError as error:
        shown = os.fsdecode(os.fspath(path))
        raise _binding_refusal(function, 4, f"{shown} cannot be opened: {error.strerror}") from error


def append(path, pages, at=-1, password=None):
    """Adds pages to the existing PDF at path by an incremental update.

    pages: (image path, ImageInfo) pairs. at: -1 puts them after the last
    page, 0 to the page count before that page. password: an encrypted
    file's user or owner password. Answers the new page count once the
    update is on disk.
    On any failure the file is left as it was and PellucidError is raised:
    no page of a failed call is kept. An exception raised while the append
    is open (KeyboardInterrupt too) abandons it likewise, and propagates.
    Every argument is checked before the file is opened."""
    path = _fspath_checked(path)
    if isinstance(pages, (str, bytes)) or not hasattr(pages, "__iter__"):
        raise TypeError(f"pages must be an iterable of (image path, ImageInfo) pairs, not {type(pages).__name__}")
    checked = []
    for index, page in enumerate(pages):
        if not isinstance(page, (tuple, list)) or len(page) != 2:
            raise TypeError(f"pages[{index}] must be an (image path, ImageInfo) pair")
        image, info = page
        narrow_path(image, f"pages[{index}] image")
        checked.append((image, checked_record(f"pages[{index}] info", info, ImageInfo)))
    at = checked_int("at", at, -1)
    checked_text("password", password)
    with Document.append_to(path, password=password) as document:
        for image, info in checked:
            document.add_page(image, info)
        count = document.page_count
        document.close(at=at)
    return count


def _fspath_checked(path):
    """path, checked as the narrow functions (and, on Windows, the wide
    ones) take it."""
    if _WINDOWS:
        WidePath(path, "path")
    else:
        narrow_path(path, "path")
    return path


def page_order(path, count=None, password=None):
    """For each page in ascending object-number order, its 0-based position.

    count: the page count when known, checked against the file's.
    password: an encrypted file's user or owner password (needed where its
    page tree is in encrypted object streams). The library is asked for the
    page count and then for the order of that many pages, both through a
    read-only open (a read-only file is served); what is allocated follows
    the file, never count."""
    if count is not None:
        count = checked_int("count", count, 0)
    password = checked_text("password", password)
    with _wide(path, "PellucidGetPageCountWithPassword") as wide:
        shown = os.fsdecode(os.fspath(path))
        pages = ctypes.c_int32(0)
        result = lib.PellucidGetPageCountWithPassword(wide.text, password, ctypes.byref(pages))
        if result not in (APPEND_FAST, APPEND_FIRMWARE):
            raise _thread_failure("PellucidGetPageCountWithPassword", result, shown)
        if count is not None and count != pages.value:
            raise _binding_refusal("page_order", _E_COUNT_MISMATCH,
                                   f"{shown} has {pages.value} page{'' if pages.value == 1 else 's'}, "
                                   f"not the {count} that count says")
        if pages.value == 0:
            return []
        out = (ctypes.c_int32 * pages.value)()
        result = lib.PellucidGetPageOrderWithPassword(wide.text, password, pages.value, out)
        if result not in (APPEND_FAST, APPEND_FIRMWARE):
            # 28: the file changed between the two reads.
            raise _thread_failure("PellucidGetPageOrderWithPassword", result, shown)
        return list(out)
