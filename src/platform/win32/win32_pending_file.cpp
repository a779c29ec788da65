// SPDX-License-Identifier: Apache-2.0
// The temporary file is marked for deletion as soon as it is made, and a
// second handle of this process keeps it: if the process is killed, Windows
// removes it with the last handle, so nothing stale is left beside the
// target. The mark is taken off just before the move.
#include <windows.h>

#include <string>

#include "platform/pending_file.h"
#include "platform/win32/win32_file.h"

namespace pellucid::platform {
namespace {

thread_local DWORD noted_error = 0;

HANDLE AsHandle(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

// What goes before the temporary file's own name: the target's folder with
// its separator, the drive of a drive-relative name ("D:name.pdf" is in
// D:'s current folder, wherever the process's own is), or nothing for a
// bare name.
template <typename String>
String FolderPrefixOf(const String& path) {
    size_t slash = String::npos;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/') slash = i;
    if (slash != String::npos) return path.substr(0, slash + 1);
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? path.substr(0, 2) : String();
}

DWORD AttributesOf(const char* path) { return ::GetFileAttributesA(path); }
DWORD AttributesOf(const wchar_t* path) { return ::GetFileAttributesW(path); }

HANDLE OpenToDelete(const char* path) {
    return ::CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}
HANDLE OpenToDelete(const wchar_t* path) {
    return ::CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a replace of an existing target would meet, without touching it.
// The move replaces a file only when no other handle of it lacks
// FILE_SHARE_DELETE (Wine: when no handle is open at all), so a program
// that holds the file, a viewer showing it, is found here rather than
// after the whole document is written.
template <typename Char>
OpenError CheckTarget(const Char* target, bool replace) {
    const DWORD attributes = AttributesOf(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        // A missing folder is the temporary file's to report.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? OpenError::kNone : ErrorFromLastError(e);
    }
    if (!replace) return OpenError::kExists;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OpenError::kIsDirectory;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return OpenError::kAccess;
    const HANDLE h = OpenToDelete(target);
    if (h == INVALID_HANDLE_VALUE) return ErrorFromLastError(::GetLastError());
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    ::CloseHandle(h);
    return disk ? OpenError::kNone : OpenError::kNotRegular;
}

// Sets or takes off the mark that deletes the file with its last handle.
bool MarkForDeletion(HANDLE h, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked ? TRUE : FALSE;
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::string SystemErrorText(DWORD code) {
    char text[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' ')) --n;
    if (n == 0) return "system error " + std::to_string(code);
    return std::string(text, n);
}

}  // namespace

void NoteSystemError(int code) {
    if (noted_error == 0) noted_error = static_cast<DWORD>(code);
}
void ForgetSystemError() { noted_error = 0; }
std::string NotedSystemError() { return noted_error != 0 ? SystemErrorText(noted_error) : std::string(); }
std::string SystemErrorNow() { return SystemErrorText(::GetLastError()); }

FileHandle PendingFile::Create(const char* path, const PellucidWChar* wide_path, bool replace, OpenError* error) {
    Discard();
    names_ = PendingNames{};
    names_.replace = replace;
    names_.wide = path == nullptr;
    if (names_.wide ? wide_path == nullptr || *wide_path == 0 : *path == '\0') {
        *error = OpenError::kBadName;
        return kInvalidFile;
    }
    if (names_.wide)
        names_.wide_target = wide_path;
    else
        names_.target = path;
    const PellucidWChar last = names_.wide ? names_.wide_target.back() : names_.target.back();
    if (last == '\\' || last == '/') {
        *error = OpenError::kIsDirectory;
        return kInvalidFile;
    }
    *error = names_.wide ? CheckTarget(names_.wide_target.c_str(), replace)
                         : CheckTarget(names_.target.c_str(), replace);
    if (*error != OpenError::kNone) return kInvalidFile;

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!RandomBytes(random, sizeof random)) break;
        std::string name = ".pellucid-";
        for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
        FileHandle h = kInvalidFile;
        if (names_.wide) {
            names_.wide_temporary = FolderPrefixOf(names_.wide_target);
            for (char c : name) names_.wide_temporary.push_back(static_cast<PellucidWChar>(c));
            h = CreateTemporaryForWriteWide(names_.wide_temporary.c_str(), error);
        } else {
            names_.temporary = FolderPrefixOf(names_.target) + name;
            h = CreateTemporaryForWrite(names_.temporary.c_str(), error);
        }
        if (*error == OpenError::kExists) continue;
        if (!IsOpenFile(h)) return h;
        pending_ = true;
        // The keeper holds the marked file after the writer's handle is
        // closed. A file system that takes no mark (or no second handle)
        // gets the plain way: deleted by name when it is not kept.
        HANDLE keeper = nullptr;
        if (MarkForDeletion(AsHandle(h), true)) {
            if (::DuplicateHandle(::GetCurrentProcess(), AsHandle(h), ::GetCurrentProcess(), &keeper, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS))
                keeper_ = reinterpret_cast<FileHandle>(keeper);
            else
                MarkForDeletion(AsHandle(h), false);
        }
        return h;
    }
    *error = OpenError::kOther;
    return kInvalidFile;
}

bool PendingFile::Publish(OpenError* error, bool* flush) {
    *flush = false;
    if (!pending_) {
        *error = OpenError::kOther;
        return false;
    }
    // Flushed through the keeper (the writer's handle is closed), or
    // through a handle of its own, then moved with write-through, which
    // returns once the move is on disk.
    if (IsOpenFile(keeper_)) {
        if (!::FlushFileBuffers(AsHandle(keeper_))) {
            NoteSystemError(static_cast<int>(::GetLastError()));
            *flush = true;
            *error = OpenError::kOther;
            return false;
        }
        if (!MarkForDeletion(AsHandle(keeper_), false)) {
            NoteSystemError(static_cast<int>(::GetLastError()));
            *error = OpenError::kOther;
            return false;
        }
        ::CloseHandle(AsHandle(keeper_));
        keeper_ = kInvalidFile;
    } else {
        HANDLE h = names_.wide ? ::CreateFileW(names_.wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                               : ::CreateFileA(names_.temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool flushed = h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h) != 0;
        if (!flushed) NoteSystemError(static_cast<int>(::GetLastError()));
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        if (!flushed) {
            *flush = true;
            *error = OpenError::kOther;
            return false;
        }
    }
    const DWORD how = MOVEFILE_WRITE_THROUGH | (names_.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const BOOL moved = names_.wide ? ::MoveFileExW(names_.wide_temporary.c_str(), names_.wide_target.c_str(), how)
                                   : ::MoveFileExA(names_.temporary.c_str(), names_.target.c_str(), how);
    if (!moved) {
        const DWORD e = ::GetLastError();
        NoteSystemError(static_cast<int>(e));
        *error = ErrorFromLastError(e);
        return false;
    }
    pending_ = false;
    *error = OpenError::kNone;
    return true;
}

void PendingFile::Discard() {
    if (IsOpenFile(keeper_)) {
        // Marked: it goes with this last handle (or with the writer's, if
        // that is still open).
        ::CloseHandle(AsHandle(keeper_));
        keeper_ = kInvalidFile;
    } else if (pending_) {
        if (names_.wide)
            ::DeleteFileW(names_.wide_temporary.c_str());
        else
            ::DeleteFileA(names_.temporary.c_str());
    }
    pending_ = false;
}

}  // namespace pellucid::platform
