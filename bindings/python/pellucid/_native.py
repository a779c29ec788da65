# SPDX-License-Identifier: Apache-2.0
"""The shared library and its function prototypes, through ctypes."""
import ctypes
import ctypes.util
import operator
import os
import sys

_WINDOWS = sys.platform == "win32"
_LINUX = sys.platform.startswith("linux")

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
UINT32_MAX = 2**32 - 1


def checked_int(argument, value, low=INT32_MIN, high=INT32_MAX):
    """value as an int from low to high. ctypes would cut a larger one to
    32 bits without a word (2**32 becomes 0), so it is refused here:
    TypeError or ValueError naming the argument."""
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{argument} must be an integer, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise ValueError(f"{argument} must be from {low} to {high}, not {number}")
    return number


_FIELD_BOUNDS = {ctypes.c_int32: (INT32_MIN, INT32_MAX), ctypes.c_uint32: (0, UINT32_MAX)}


class _Record(ctypes.Structure):
    """A record whose integer fields refuse what they cannot hold, on
    construction and on assignment alike (ctypes would wrap it)."""

    def __setattr__(self, name, value):
        bounds = _FIELD_BOUNDS.get(dict(type(self)._fields_).get(name))
        if bounds is not None:
            value = checked_int(f"{type(self).__name__}.{name}", value, *bounds)
        super().__setattr__(name, value)


class ImageInfo(_Record):
    """One page image: its kind, pixel size and resolutions (pixels per inch)."""

    _fields_ = [
        ("kind", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("x_resolution", ctypes.c_int32),
        ("y_resolution", ctypes.c_int32),
    ]


class DocumentDate(_Record):
    """A document date; utc_offset_seconds is positive east of Greenwich."""

    _fields_ = [
        ("year", ctypes.c_int32),
        ("month", ctypes.c_int32),
        ("day", ctypes.c_int32),
        ("hour", ctypes.c_int32),
        ("minute", ctypes.c_int32),
        ("second", ctypes.c_int32),
        ("utc_offset_seconds", ctypes.c_int32),
    ]


class ColorProfileInfo(_Record):
    _fields_ = [
        ("color_kind", ctypes.c_int32),
        ("size", ctypes.c_uint32),
        ("data", ctypes.c_void_p),
    ]


class ImageFacts(_Record):
    """What one page of an image file is (PellucidProbeImageFile)."""

    _fields_ = [
        ("kind", ctypes.c_int32),
        ("page_count", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("x_resolution_centi", ctypes.c_int32),
        ("y_resolution_centi", ctypes.c_int32),
        ("orientation", ctypes.c_int32),
        ("writable", ctypes.c_int32),
        ("description", ctypes.c_char * 160),
        ("action", ctypes.c_char * 160),
    ]


class PageOptions(_Record):
    """Page size and fit (hundredths of a point), border, rotation, resolution."""

    _fields_ = [
        ("page_width", ctypes.c_int32),
        ("page_height", ctypes.c_int32),
        ("fit", ctypes.c_int32),
        ("border", ctypes.c_int32),
        ("rotate", ctypes.c_int32),
        ("resolution_centi", ctypes.c_int32),
        ("force_resolution", ctypes.c_int32),
    ]


class DocumentInfo(_Record):
    _fields_ = [
        ("title", ctypes.c_char_p),
        ("author", ctypes.c_char_p),
        ("subject", ctypes.c_char_p),
        ("keywords", ctypes.c_char_p),
    ]


# The option records of the document functions begin with their own size,
# which each record's constructor sets to this binding's version of it.
class _SizedRecord(_Record):
    def __init__(self, *arguments, **fields):
        super().__init__(ctypes.sizeof(type(self)), *arguments, **fields)


class CreateOptions(_SizedRecord):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("flags", ctypes.c_int32),
        ("mode", ctypes.c_int32),
        ("password", ctypes.c_char_p),
        ("date", ctypes.POINTER(DocumentDate)),
        ("info", DocumentInfo),
        ("profile", ctypes.POINTER(ColorProfileInfo)),
        ("creator_kind", ctypes.c_int32),
    ]


class AppendOptions(_SizedRecord):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("flags", ctypes.c_int32),
        ("password", ctypes.c_char_p),
        ("date", ctypes.POINTER(DocumentDate)),
    ]


class AddOptions(_SizedRecord):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("page", ctypes.c_int32),
        ("described", ctypes.POINTER(ImageInfo)),
        ("placement", PageOptions),
    ]


class CloseOptions(_SizedRecord):
    _fields_ = [
        ("size", ctypes.c_uint32),
        ("flags", ctypes.c_int32),
        ("position", ctypes.c_int32),
    ]


def _load():
    """PELLUCID_LIBRARY names the library file; otherwise the system's."""
    path = os.environ.get("PELLUCID_LIBRARY")
    if not path:
        if _WINDOWS:
            path = "Pellucid.dll"
        else:
            path = ctypes.util.find_library("pellucid") or "libpellucid.so.0"
    # Every function is __stdcall on 32-bit Windows (WinDLL); plain C elsewhere.
    return ctypes.WinDLL(path) if _WINDOWS else ctypes.CDLL(path)


lib = _load()

_i32 = ctypes.c_int32
_p_i32 = ctypes.POINTER(ctypes.c_int32)
# PellucidWChar is UTF-16 on every platform (char16_t, or wchar_t on Windows).
_wide = ctypes.POINTER(ctypes.c_uint16)
# PellucidDocument is opaque: its address is all the binding holds.
_document = ctypes.c_void_p
_p_document = ctypes.POINTER(ctypes.c_void_p)
_PROTOTYPES = {
    "PellucidOpen": (_i32, [ctypes.c_char_p]),
    "PellucidOpenOverWrite": (_i32, [ctypes.c_char_p, _i32]),
    "PellucidOpenOverWriteW": (_i32, [_wide, _i32]),
    "PellucidSetup": (_i32, [_i32, ctypes.c_char_p]),
    "PellucidSetupId": (_i32, [_i32, ctypes.c_char_p, ctypes.POINTER(DocumentDate), _i32]),
    "PellucidSetColorProfile": (_i32, [ctypes.POINTER(ColorProfileInfo)]),
    "PellucidFileWrite": (_i32, [ctypes.c_char_p, ctypes.POINTER(ImageInfo)]),
    "PellucidClose": (_i32, []),
    "PellucidAppendWriteOpen": (_i32, [ctypes.c_char_p, _p_i32]),
    "PellucidAppendWriteOpenW": (_i32, [_wide, _p_i32]),
    "PellucidAppendWriteOpenWithPassword": (_i32, [ctypes.c_char_p, ctypes.c_char_p, _p_i32]),
    "PellucidMemoryWrite": (_i32, [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ImageInfo)]),
    "PellucidMemoryAppendWrite": (_i32, [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ImageInfo)]),
    "PellucidMemoryAppendWriteForKestrelFirmRoute": (_i32, [ctypes.c_void_p, ctypes.c_uint32,
                                                            ctypes.POINTER(ImageInfo)]),
    "PellucidFileAppendWrite": (_i32, [ctypes.c_char_p, ctypes.POINTER(ImageInfo)]),
    "PellucidFileAppendWriteForKestrelFirmRoute": (_i32, [ctypes.c_char_p, ctypes.POINTER(ImageInfo)]),
    "PellucidAppendClose": (_i32, [_i32]),
    "PellucidAppendCloseForKestrelFirmRoute": (_i32, [_i32]),
    "PellucidAppendCommit": (_i32, [_i32, _p_i32]),
    "PellucidGetPageOrderToBinaryOrder": (_i32, [_wide, _i32, _p_i32]),
    "PellucidVersion": (ctypes.c_char_p, []),
    "PellucidProbeImageFile": (_i32, [ctypes.c_char_p, _i32, ctypes.POINTER(ImageFacts)]),
    "PellucidSetupDocument": (_i32, [_i32, ctypes.c_char_p, ctypes.POINTER(DocumentDate),
                                     ctypes.POINTER(DocumentInfo)]),
    "PellucidImageFileWrite": (_i32, [ctypes.c_char_p, _i32, ctypes.POINTER(PageOptions)]),
    "PellucidImageFileAppendWrite": (_i32, [ctypes.c_char_p, _i32, ctypes.POINTER(PageOptions)]),
    "PellucidGetPageOrderReadOnly": (_i32, [_wide, _i32, _p_i32]),
    "PellucidGetPageCount": (_i32, [_wide, _p_i32]),
    "PellucidFindCompleteLength": (_i32, [_wide, ctypes.POINTER(ctypes.c_int64)]),
    "PellucidLastErrorMessage": (ctypes.c_char_p, []),
    "PellucidGetPageCountWithPassword": (_i32, [_wide, ctypes.c_char_p, _p_i32]),
    "PellucidGetPageOrderWithPassword": (_i32, [_wide, ctypes.c_char_p, _i32, _p_i32]),
    "PellucidLastError": (_i32, [ctypes.c_char_p, _i32]),
    "PellucidDocumentCreate": (_i32, [ctypes.c_char_p, ctypes.POINTER(CreateOptions), _p_document]),
    "PellucidDocumentCreateW": (_i32, [_wide, ctypes.POINTER(CreateOptions), _p_document]),
    "PellucidDocumentAppend": (_i32, [ctypes.c_char_p, ctypes.POINTER(AppendOptions), _p_document]),
    "PellucidDocumentAppendW": (_i32, [_wide, ctypes.POINTER(AppendOptions), _p_document]),
    "PellucidDocumentAddFile": (_i32, [_document, ctypes.c_char_p, ctypes.POINTER(AddOptions)]),
    "PellucidDocumentAddMemory": (_i32, [_document, ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(AddOptions)]),
    "PellucidDocumentPageCount": (_i32, [_document, _p_i32]),
    "PellucidDocumentClose": (_i32, [_document, ctypes.POINTER(CloseOptions)]),
    "PellucidDocumentCancel": (None, [_document]),
    "PellucidDocumentFree": (None, [_document]),
    "PellucidDocumentLastError": (_i32, [_document, ctypes.c_char_p, _i32]),
    "PellucidResultText": (ctypes.c_char_p, [_i32]),
    "PellucidResultName": (ctypes.c_char_p, [_i32]),
}
for _name, (_restype, _argtypes) in _PROTOTYPES.items():
    _function = getattr(lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes


# The library's messages are formatted into 1024 bytes.
_MESSAGE_BYTES = 1024


def _message(buffer):
    return buffer.value.decode("utf-8", "replace")


def thread_last_error():
    """The code and message of this thread's last failed call into the
    library (PellucidLastError)."""
    buffer = ctypes.create_string_buffer(_MESSAGE_BYTES)
    code = lib.PellucidLastError(buffer, _MESSAGE_BYTES)
    return code, _message(buffer)


def document_last_error(handle):
    """The code and message of the last failed call on a document
    (PellucidDocumentLastError)."""
    buffer = ctypes.create_string_buffer(_MESSAGE_BYTES)
    code = lib.PellucidDocumentLastError(handle, buffer, _MESSAGE_BYTES)
    return code, _message(buffer)


def checked_text(argument, value, utf8=False):
    """A str (as UTF-8) or bytes for a NUL-terminated C string, None kept.
    A NUL byte would end the text there without a word, so it is refused;
    utf8: bytes must be UTF-8 too."""
    if value is None:
        return None
    if isinstance(value, str):
        try:
            value = value.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError(f"{argument} cannot be written as UTF-8 (it holds a lone surrogate)") from None
    elif isinstance(value, (bytes, bytearray)):
        value = bytes(value)
        if utf8:
            try:
                value.decode("utf-8")
            except UnicodeDecodeError:
                raise ValueError(f"{argument} is not UTF-8") from None
    else:
        raise TypeError(f"{argument} must be str or bytes, not {type(value).__name__}")
    if b"\0" in value:
        raise ValueError(f"{argument} holds a NUL byte, which would end it there")
    return value


def checked_bytes(argument, data):
    """The bytes of a bytes-like object whose length fits the library's
    32-bit size."""
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError(f"{argument} must be bytes, bytearray or memoryview, not {type(data).__name__}")
    data = bytes(data)
    if len(data) > UINT32_MAX:
        raise ValueError(f"{argument} holds {len(data)} bytes, more than the {UINT32_MAX} the library takes")
    return data


def checked_record(argument, value, kind, optional=False):
    """value, which must be a kind (or None when optional)."""
    if value is None and optional:
        return None
    if not isinstance(value, kind):
        article = "an" if kind.__name__[0] in "AEIOU" else "a"
        raise TypeError(f"{argument} must be {'None or ' if optional else ''}{article} {kind.__name__}, "
                        f"not {type(value).__name__}")
    return value


def _fspath(argument, path):
    try:
        return os.fspath(path)
    except TypeError:
        raise TypeError(f"{argument} must be a path (str, bytes or os.PathLike), not {type(path).__name__}") from None


def narrow_path(path, argument="path"):
    """A path as the bytes the narrow functions take: on POSIX the name's
    own bytes (os.fsencode, so a name that is not UTF-8 is kept as it is),
    on Windows the ANSI code page (which os.fsencode, giving UTF-8 there,
    is not)."""
    path = _fspath(argument, path)
    if isinstance(path, str):
        try:
            path = path.encode("mbcs") if _WINDOWS else os.fsencode(path)
        except UnicodeEncodeError:
            raise ValueError(f"{argument} {path!r} cannot be written in the system's encoding for file names") from None
    if b"\0" in path:
        raise ValueError(f"{argument} holds a NUL byte, which would end the file name there")
    return path


class WidePath:
    """A path for the UTF-16 functions: text, a NUL-terminated array.

    On Linux the library turns UTF-16 into UTF-8, so a name whose bytes are
    not UTF-8 (os.fsencode of it) has no UTF-16 form; as the tool does, it
    is passed as /proc/self/fd/N of a descriptor of our own on the file
    (opened with O_PATH: nothing is read, a FIFO is not waited on), and the
    library's own open of that name takes its lock as usual. close() (or
    the end of a with block) lets the descriptor go."""

    def __init__(self, path, argument="path"):
        self._fd = -1
        path = _fspath(argument, path)
        if isinstance(path, bytes):
            if b"\0" in path:
                raise ValueError(f"{argument} holds a NUL byte, which would end the file name there")
            try:
                name = path.decode("mbcs" if _WINDOWS else "utf-8")
            except UnicodeDecodeError:
                name = None
        else:
            if "\0" in path:
                raise ValueError(f"{argument} holds a NUL byte, which would end the file name there")
            name = path
        units = None
        if name is not None:
            try:
                # Windows names may hold lone surrogates, and wchar_t carries
                # them; the library's conversion on Linux refuses them.
                units = name.encode("utf-16-le", "surrogatepass" if _WINDOWS else "strict")
            except UnicodeEncodeError:
                units = None
        if units is None:
            if not _LINUX:
                raise ValueError(f"{argument} {path!r} has no UTF-16 form for the library's wide functions")
            flags = getattr(os, "O_PATH", os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
            self._fd = os.open(os.fsencode(path), flags | os.O_CLOEXEC)
            units = f"/proc/self/fd/{self._fd}".encode("utf-16-le")
        self.text = (ctypes.c_uint16 * (len(units) // 2 + 1)).from_buffer_copy(units + b"\0\0")

    def close(self):
        if self._fd >= 0:
            os.close(self._fd)
            self._fd = -1

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.close()
        return False
