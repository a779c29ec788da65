// SPDX-License-Identifier: Apache-2.0
// File names for the library's wide-character (UTF-16) functions, which the
// page order query alone has.
#pragma once

#include <string>

#include "pellucid.h"

namespace pellucid_tool {

// UTF-8 to UTF-16, by the system's converter (iconv; on Windows
// MultiByteToWideChar). false for text that is not well-formed UTF-8
// (overlong forms, surrogates, code points past U+10FFFF, cut sequences).
bool Utf8ToUtf16(const std::string& in, std::u16string* out);

// The wide name of a file as the command line named it. A name the
// conversion cannot carry (on Linux, bytes that are not UTF-8, which the
// narrow functions take as they are) reaches the library through the
// tool's own descriptor of the file, so that every command takes the same
// names.
class WidePath {
public:
    WidePath() = default;
    ~WidePath();
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;

    // false with *problem (after the name).
    bool Set(const std::string& name, std::string* problem);
    const PellucidWChar* c_str() const { return reinterpret_cast<const PellucidWChar*>(text_.c_str()); }

private:
    std::basic_string<PellucidWChar> text_;
    int fd_ = -1;
};

}  // namespace pellucid_tool
