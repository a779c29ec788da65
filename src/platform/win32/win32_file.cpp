// SPDX-License-Identifier: Apache-2.0
// Win32 files: an open for writing passes share mode 0 and one for reading
// FILE_SHARE_READ, so the system itself refuses a writer beside anyone and
// a reader beside a writer; a read-only file is refused for writing, and a
// device, pipe or console is refused as not being a file.
#include <windows.h>

#include "platform/pending_file.h"
#include "platform/platform.h"
#include "platform/win32/win32_file.h"

namespace pellucid::platform {
namespace {

// Opens, reads, writes, measures and cuts files through Win32 handles carried as FileHandle. The
// public opens choose an access, a disposition and a share mode; OpenNarrow or OpenWide checks the
// name and calls CreateFile, and Finish turns the result into a handle or a reason. FileSize,
// Seek, Tell and Truncate work in 32 bits and fail beyond them, while FileSize64 has no such
// limit. Write, FlushToDisk and Close pass the system's code to NoteSystemError when a call fails.
HANDLE AsHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

// The two overloads let the templates below serve narrow and wide paths with one body.
DWORD Attributes(const char* path) { return ::GetFileAttributesA(path); }
DWORD Attributes(const wchar_t* path) { return ::GetFileAttributesW(path); }

template <typename Char>
bool IsDirectoryPath(const Char* path) {
    DWORD attributes = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so a failed lookup must be
    // ruled out before a bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows refuses to write a read-only file, but Wine running as root
// would truncate it; asking first keeps the rule on both.
template <typename Char>
bool IsReadOnlyFile(const Char* path) {
    DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

// Folds the system's codes into the few reasons callers tell apart. win32_pending_file.cpp uses it
// as well, for its check of the target and for a failed move.
OpenError ErrorFromLastError(DWORD e) {
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: return OpenError::kNotFound;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return OpenError::kExists;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return OpenError::kSharing;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return OpenError::kAccess;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY: return OpenError::kBadName;
        default: return OpenError::kOther;
    }
}

namespace {

// Lets a failed open end in one return statement; error may be null.
FileHandle Fail(OpenError* error, OpenError why) {
    if (error) *error = why;
    return kInvalidFile;
}

// The common tail of every open. A directory answers "access denied" to
// CreateFile; callers that report the reason want to say what it is.
template <typename Char>
FileHandle Finish(HANDLE h, const Char* path, OpenError* error) {
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        // Read before IsDirectoryPath, whose own system call can overwrite the code.
        DWORD e = ::GetLastError();
        OpenError why = ErrorFromLastError(e);
        if (why == OpenError::kAccess && IsDirectoryPath(path)) why = OpenError::kIsDirectory;
        return Fail(error, why);
    }
    // CreateFile also opens names such as "NUL" or a pipe. The handle is closed here because the
    // caller gets only kInvalidFile.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return Fail(error, OpenError::kNotRegular);
    }
    if (error) *error = OpenError::kNone;
    return reinterpret_cast<FileHandle>(h);
}

FileHandle OpenNarrow(const char* path, DWORD access, DWORD disposition, OpenError* error, DWORD share = 0) {
    if (path == nullptr || *path == '\0') return Fail(error, OpenError::kBadName);
    // Asked only when writing is wanted, and before CreateFile, since CREATE_ALWAYS would empty an
    // existing file as it opens it.
    if ((access & GENERIC_WRITE) != 0 && IsReadOnlyFile(path)) return Fail(error, OpenError::kAccess);
    HANDLE h = ::CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Finish(h, path, error);
}

FileHandle OpenWide(const PellucidWChar* path, DWORD access, DWORD disposition, OpenError* error, DWORD share = 0) {
    if (path == nullptr || *path == 0) return Fail(error, OpenError::kBadName);
    if ((access & GENERIC_WRITE) != 0 && IsReadOnlyFile(path)) return Fail(error, OpenError::kAccess);
    HANDLE h = ::CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Finish(h, path, error);
}

}  // namespace

// Both values count as not open: CreateFile fails with INVALID_HANDLE_VALUE, and a null handle
// names no file.
bool IsOpenFile(FileHandle h) { return AsHandle(h) != INVALID_HANDLE_VALUE && AsHandle(h) != nullptr; }

FileHandle CreateForWrite(const char* path, bool replace, OpenError* error) {
    // CREATE_ALWAYS empties a file that exists; CREATE_NEW fails on it with ERROR_FILE_EXISTS,
    // which becomes kExists.
    return OpenNarrow(path, GENERIC_WRITE, replace ? CREATE_ALWAYS : CREATE_NEW, error);
}

FileHandle CreateForWriteWide(const PellucidWChar* path, bool replace, OpenError* error) {
    return OpenWide(path, GENERIC_WRITE, replace ? CREATE_ALWAYS : CREATE_NEW, error);
}

FileHandle CreateTemporaryForWrite(const char* path, OpenError* error) {
    // CREATE_NEW makes a taken name come back as kExists, on which PendingFile::Create draws
    // another name.
    return OpenNarrow(path, GENERIC_WRITE | DELETE, CREATE_NEW, error, FILE_SHARE_DELETE);
}

FileHandle CreateTemporaryForWriteWide(const PellucidWChar* path, OpenError* error) {
    return OpenWide(path, GENERIC_WRITE | DELETE, CREATE_NEW, error, FILE_SHARE_DELETE);
}

FileHandle OpenForRead(const char* path, OpenError* error) {
    return OpenNarrow(path, GENERIC_READ, OPEN_EXISTING, error, FILE_SHARE_READ);
}

FileHandle OpenForReadSized(const char* path, uint64_t* size, OpenError* error) {
    const FileHandle h = OpenForRead(path, error);
    if (!IsOpenFile(h)) return h;
    // A file whose size cannot be read counts as not opened: the handle is closed here, and the
    // kNone set by the open is replaced.
    if (!FileSize64(h, size)) {
        Close(h);
        if (error) *error = OpenError::kOther;
        return kInvalidFile;
    }
    return h;
}

FileHandle OpenForReadWithFacts(const char* path, FileFacts* facts, OpenError* error) {
    // Only the size: a file is never known again by its path here.
    *facts = FileFacts{};
    return OpenForReadSized(path, &facts->size, error);
}

// Facts by path alone are not offered on Windows: the answer is false and the facts are cleared.
bool PathFacts(const char*, FileFacts* facts) {
    *facts = FileFacts{};
    return false;
}

FileHandle OpenForReadWrite(const char* path, OpenError* error) {
    // The share mode stays at its default 0, so the open fails while anyone else has the file
    // open, and keeps others out afterwards.
    return OpenNarrow(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, error);
}

FileHandle OpenForReadWriteWide(const PellucidWChar* path, OpenError* error) {
    return OpenWide(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, error);
}

bool FileSize(FileHandle h, uint32_t* size) {
    DWORD high = 0;
    ::SetLastError(NO_ERROR);
    DWORD low = ::GetFileSize(AsHandle(h), &high);
    // INVALID_FILE_SIZE is 0xFFFFFFFF, also the true low half of a file of 4,294,967,295 bytes.
    // Only the last error, cleared before the call, tells the two apart.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
    if (high != 0) return false;  // the formats here hold 32-bit offsets
    *size = low;
    return true;
}

bool FileSize64(FileHandle h, uint64_t* size) {
    LARGE_INTEGER n;
    if (!::GetFileSizeEx(AsHandle(h), &n) || n.QuadPart < 0) return false;
    *size = static_cast<uint64_t>(n.QuadPart);
    return true;
}

bool Seek(FileHandle h, uint32_t offset) {
    LONG high = 0;  // with a high part, the low part counts as unsigned
    ::SetLastError(NO_ERROR);
    // An offset of 3,000,000,000 becomes -1,294,967,296 as a LONG. Because high is passed, the
    // system joins both halves to 64 bits and still goes to 3,000,000,000.
    DWORD at = ::SetFilePointer(AsHandle(h), static_cast<LONG>(offset), &high, FILE_BEGIN);
    if (at == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
    return high == 0 && at == offset;
}

bool Tell(FileHandle h, uint32_t* position) {
    LONG high = 0;
    ::SetLastError(NO_ERROR);
    // A move by 0 from the current place changes nothing and returns the position.
    DWORD at = ::SetFilePointer(AsHandle(h), 0, &high, FILE_CURRENT);
    if (at == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
    if (high != 0) return false;
    *position = at;
    return true;
}

// Repeats ReadFile until length bytes are in. The end of the file is no failure: the result is
// true with *got below length. After a failed call *got still counts what came before it.
bool Read(FileHandle h, void* data, uint32_t length, uint32_t* got) {
    auto* p = static_cast<unsigned char*>(data);
    uint32_t total = 0;
    while (total < length) {
        DWORD n = 0;
        if (!::ReadFile(AsHandle(h), p + total, length - total, &n, nullptr)) {
            *got = total;
            return false;
        }
        if (n == 0) break;
        total += n;
    }
    *got = total;
    return true;
}

bool ReadExact(FileHandle h, void* data, uint32_t length) {
    uint32_t got = 0;
    // Here a file that ends early is a failure, unlike in Read.
    return Read(h, data, length, &got) && got == length;
}

// Repeats WriteFile until everything is out. *written is set on failure too, and a length of 0
// succeeds without a call.
bool Write(FileHandle h, const void* data, uint32_t length, uint32_t* written) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t total = 0;
    while (total < length) {
        DWORD n = 0;
        if (!::WriteFile(AsHandle(h), p + total, length - total, &n, nullptr)) {
            NoteSystemError(static_cast<int>(::GetLastError()));
            break;
        }
        if (n == 0) break;
        total += n;
    }
    *written = total;
    return total == length;
}

bool Truncate(FileHandle h, uint32_t length) {
    uint32_t size = 0;
    // Only shortens: SetEndOfFile would otherwise lengthen the file. FileSize also fails from 4
    // GiB on, so such a file is not cut.
    if (!FileSize(h, &size) || size < length) return false;
    // SetEndOfFile cuts at the file pointer, so the seek comes first; the pointer stays at the new
    // end.
    return Seek(h, length) && ::SetEndOfFile(AsHandle(h)) != 0;
}

bool FlushToDisk(FileHandle h) {
    if (!IsOpenFile(h)) return false;
    if (::FlushFileBuffers(AsHandle(h)) != 0) return true;
    NoteSystemError(static_cast<int>(::GetLastError()));
    return false;
}

bool Close(FileHandle h) {
    // A handle that is not open counts as closed, so cleanup code may pass kInvalidFile.
    if (!IsOpenFile(h) || ::CloseHandle(AsHandle(h)) != 0) return true;
    NoteSystemError(static_cast<int>(::GetLastError()));
    return false;
}

}  // namespace pellucid::platform
