// SPDX-License-Identifier: Apache-2.0
// On Windows the command line's narrow names are in the ANSI code page, as
// the narrow functions of the library take them, so the wide name comes
// from that code page.
#include "wide_path.h"

#include <windows.h>

namespace pellucid_tool {
namespace {

bool Widen(UINT code_page, DWORD flags, const std::string& in, std::wstring* out) {
    out->clear();
    if (in.empty()) return true;
    const int n = ::MultiByteToWideChar(code_page, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out->assign(static_cast<size_t>(n), L'\0');
    return ::MultiByteToWideChar(code_page, flags, in.data(), static_cast<int>(in.size()), out->data(), n) == n;
}

}  // namespace

bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    std::wstring wide;
    if (!Widen(CP_UTF8, MB_ERR_INVALID_CHARS, in, &wide)) return false;
    out->assign(wide.begin(), wide.end());
    return true;
}

WidePath::~WidePath() = default;

bool WidePath::Set(const std::string& name, std::string* problem) {
    std::wstring wide;
    if (!Widen(CP_ACP, 0, name, &wide)) {
        *problem = "is not a file name of this system's code page";
        return false;
    }
    text_ = wide;
    return true;
}

}  // namespace pellucid_tool
