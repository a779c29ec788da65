// SPDX-License-Identifier: Apache-2.0
// Publishing the finished document on Windows: MoveFileEx replaces the
// target only when asked to, and refuses an existing one otherwise.
#include "output_file.h"

#include <windows.h>

namespace pellucid_tool {
namespace {

std::string LastErrorText(DWORD code) {
    char text[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                               sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        text[--n] = '\0';
    return n > 0 ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace

std::string TemporaryNameBeside(const std::string& target) {
    for (unsigned n = 0;; ++n) {
        std::string name =
            target + ".partial-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n);
        if (!FileExists(name)) return name;
    }
}

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveFile(const std::string& path) { ::DeleteFileA(path.c_str()); }

bool PublishOutput(const std::string& temp, const std::string& target, bool replace, std::string* problem) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExA(temp.c_str(), target.c_str(), flags)) return true;
    const DWORD e = ::GetLastError();
    if (!replace && (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)) {
        *problem = "already exists (use --overwrite to replace it)";
        return false;
    }
    *problem = std::string(replace ? "cannot replace it: " : "cannot be written: ") + LastErrorText(e);
    return false;
}

}  // namespace pellucid_tool
