// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "platform/memory_file.h"
#include "platform/pending_file.h"
#include "platform/platform.h"

namespace pellucid::platform {

// Puts a block of memory into a temporary file that lives as long as its MemoryFile. Create makes
// and fills the file, and the destructor deletes it, also when filling it failed.
MemoryFile::~MemoryFile() {
    if (remove_) ::DeleteFileA(path_.c_str());
}

bool MemoryFile::Create(const void* data, uint32_t size) {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD n = ::GetTempPathA(sizeof folder, folder);
    // GetTempPathA returns 0 on failure, or the size it needs when the folder does not fit.
    if (n == 0 || n > MAX_PATH || ::GetTempFileNameA(folder, "pel", 0, name) == 0) {
        NoteSystemError(static_cast<int>(::GetLastError()));
        return false;
    }
    path_ = name;
    remove_ = true;  // GetTempFileName made it
    // CREATE_ALWAYS, because the file already exists, empty, under this name.
    HANDLE h = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteSystemError(static_cast<int>(::GetLastError()));
        return false;
    }
    DWORD written = 0;
    // An empty block needs no write.
    const bool ok = size == 0 || (::WriteFile(h, data, size, &written, nullptr) != 0 && written == size);
    if (!ok) NoteSystemError(static_cast<int>(::GetLastError()));
    ::CloseHandle(h);
    return ok;
}

}  // namespace pellucid::platform
