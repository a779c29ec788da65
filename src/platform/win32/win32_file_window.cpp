// SPDX-License-Identifier: Apache-2.0
// Positioned reads on Windows. ReadFile with an OVERLAPPED offset moves the
// pointer of a synchronous handle, so the position is put back afterwards.
#include <windows.h>

#include "platform/file_window.h"

namespace pellucid::platform {
namespace {

// Opens a wide path for reading and reads blocks at 64-bit offsets without disturbing the position
// that Read and Seek use. ReadAt saves the file pointer, loops over ReadFile with explicit
// offsets, and then restores the pointer.
HANDLE AsHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

FileHandle OpenForReadWide(const PellucidWChar* path, OpenError* error) {
    HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) {
            const DWORD e = ::GetLastError();
            *error = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? OpenError::kNotFound
                     : e == ERROR_SHARING_VIOLATION                        ? OpenError::kSharing
                     : e == ERROR_ACCESS_DENIED                            ? OpenError::kAccess
                                                                           : OpenError::kOther;
        }
        return kInvalidFile;
    }
    if (error) *error = OpenError::kNone;
    return reinterpret_cast<FileHandle>(h);
}

bool ReadAt(FileHandle h, uint64_t offset, void* data, uint32_t length, uint32_t* got) {
    // A failed ReadAt leaves *got as it was, here and at every later exit; it is set only on
    // success.
    if (!IsOpenFile(h)) return false;
    LARGE_INTEGER zero, saved;
    zero.QuadPart = 0;
    if (!::SetFilePointerEx(AsHandle(h), zero, &saved, FILE_CURRENT)) return false;
    auto* p = static_cast<unsigned char*>(data);
    uint32_t done = 0;
    bool ok = true;
    while (done < length) {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        // The offset travels in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD n = 0;
        if (!::ReadFile(AsHandle(h), p + done, length - done, &n, &at)) {
            // With an OVERLAPPED, a read that starts at or past the end fails with
            // ERROR_HANDLE_EOF. That is an ordinary end here, and the bytes read so far count.
            ok = ::GetLastError() == ERROR_HANDLE_EOF;
            break;
        }
        if (n == 0) break;
        done += n;
    }
    // Done after a failed read as well. If the old position cannot be restored, the whole call
    // fails.
    if (!::SetFilePointerEx(AsHandle(h), saved, nullptr, FILE_BEGIN)) ok = false;
    if (ok) *got = done;
    return ok;
}

}  // namespace pellucid::platform
