# SPDX-License-Identifier: Apache-2.0
"""The shared library and its function prototypes, through ctypes."""
import ctypes
import ctypes.util
import os
import sys

_WINDOWS = sys.platform == "win32"


class ImageInfo(ctypes.Structure):
    """One page image: its kind, pixel size and resolutions (pixels per inch)."""

    _fields_ = [
        ("kind", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("x_resolution", ctypes.c_int32),
        ("y_resolution", ctypes.c_int32),
    ]


class DocumentDate(ctypes.Structure):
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


class ColorProfileInfo(ctypes.Structure):
    _fields_ = [
        ("color_kind", ctypes.c_int32),
        ("size", ctypes.c_uint32),
        ("data", ctypes.c_void_p),
    ]


class ImageFacts(ctypes.Structure):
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


class PageOptions(ctypes.Structure):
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


class DocumentInfo(ctypes.Structure):
    _fields_ = [
        ("title", ctypes.c_char_p),
        ("author", ctypes.c_char_p),
        ("subject", ctypes.c_char_p),
        ("keywords", ctypes.c_char_p),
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
}
for _name, (_restype, _argtypes) in _PROTOTYPES.items():
    _function = getattr(lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes


def narrow_path(path):
    """A path as the bytes the system takes (UTF-8 on Linux)."""
    return os.fsencode(os.fspath(path))


def wide_path(path):
    """A path as a NUL-terminated UTF-16 array."""
    units = os.fsdecode(os.fspath(path)).encode("utf-16-le", "surrogatepass")
    count = len(units) // 2
    return (ctypes.c_uint16 * (count + 1)).from_buffer_copy(units + b"\0\0")
