// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <string>

#include "platform/pending_file.h"

namespace pellucid::platform {
namespace {

thread_local DWORD noted_error = 0;

// The folder part of a path, "." for a bare name; either slash separates.
template <typename String>
String FolderOf(const String& path) {
    size_t slash = String::npos;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/') slash = i;
    if (slash == String::npos) return String(1, '.');
    return path.substr(0, slash);
}

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }
DWORD AttributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

OpenError CheckTarget(DWORD attributes, bool replace) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return OpenError::kNone;
    if (!replace) return OpenError::kExists;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OpenError::kIsDirectory;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return OpenError::kAccess;
    return OpenError::kNone;
}

}  // namespace

void NoteSystemError(int code) {
    if (noted_error == 0) noted_error = static_cast<DWORD>(code);
}
void ForgetSystemError() { noted_error = 0; }

namespace {
std::string SystemErrorText(DWORD code) {
    char text[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
    if (n == 0) return "system error " + std::to_string(code);
    return std::string(text, n);
}
}  // namespace

std::string NotedSystemError() { return noted_error != 0 ? SystemErrorText(noted_error) : std::string(); }
std::string SystemErrorNow() { return SystemErrorText(::GetLastError()); }

FileHandle PendingFile::Create(const char* path, const PellucidWChar* wide_path, bool replace, OpenError* error) {
    Discard();
    names_ = PendingNames{};
    names_.replace = replace;
    names_.wide = path == nullptr;
    if (names_.wide) {
        if (wide_path == nullptr || *wide_path == 0) {
            *error = OpenError::kBadName;
            return kInvalidFile;
        }
        names_.wide_target = wide_path;
        *error = CheckTarget(AttributesOf(std::wstring(names_.wide_target)), replace);
    } else {
        names_.target = path;
        if (names_.target.empty()) {
            *error = OpenError::kBadName;
            return kInvalidFile;
        }
        *error = CheckTarget(AttributesOf(names_.target), replace);
    }
    if (*error != OpenError::kNone) return kInvalidFile;

    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (!RandomBytes(random, sizeof random)) break;
        std::string suffix = "\\.pellucid-";
        for (unsigned char r : random) suffix.push_back(kLetters[r % (sizeof kLetters - 1)]);
        FileHandle h = kInvalidFile;
        if (names_.wide) {
            names_.wide_temporary = FolderOf(names_.wide_target);
            for (char c : suffix) names_.wide_temporary.push_back(static_cast<PellucidWChar>(c));
            h = CreateForWriteWide(names_.wide_temporary.c_str(), false, error);
        } else {
            names_.temporary = FolderOf(names_.target) + suffix;
            h = CreateForWrite(names_.temporary.c_str(), false, error);
        }
        if (*error == OpenError::kExists) continue;
        pending_ = IsOpenFile(h);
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
    // Flushed through a handle of its own (the writer's is closed), then
    // moved with write-through, which returns once the move is on disk.
    HANDLE h = names_.wide ? ::CreateFileW(names_.wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)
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
    const DWORD how = MOVEFILE_WRITE_THROUGH | (names_.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const BOOL moved = names_.wide ? ::MoveFileExW(names_.wide_temporary.c_str(), names_.wide_target.c_str(), how)
                                   : ::MoveFileExA(names_.temporary.c_str(), names_.target.c_str(), how);
    if (!moved) {
        const DWORD e = ::GetLastError();
        NoteSystemError(static_cast<int>(e));
        *error = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? OpenError::kExists
                 : e == ERROR_SHARING_VIOLATION                      ? OpenError::kSharing
                 : e == ERROR_ACCESS_DENIED                          ? OpenError::kAccess
                                                                     : OpenError::kOther;
        return false;
    }
    pending_ = false;
    *error = OpenError::kNone;
    return true;
}

void PendingFile::Discard() {
    if (pending_) {
        if (names_.wide)
            ::DeleteFileW(names_.wide_temporary.c_str());
        else
            ::DeleteFileA(names_.temporary.c_str());
    }
    pending_ = false;
}

}  // namespace pellucid::platform
