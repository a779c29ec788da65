// SPDX-License-Identifier: Apache-2.0
#include "wide_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace pellucid_tool {

// The output is cleared first and assigned only after a complete conversion, so a failed call
// leaves it empty.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    if (in.empty()) return true;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The byte order is named because plain "UTF-16" can make iconv write a byte order mark, which
    // would become part of the name.
    const iconv_t converter = ::iconv_open("UTF-16LE", "UTF-8");
#else
    const iconv_t converter = ::iconv_open("UTF-16BE", "UTF-8");
#endif
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // At most one UTF-16 unit per input byte.
    std::u16string buffer(in.size(), u'\0');
    std::string input = in;
    char* from = input.data();
    size_t from_left = input.size();
    char* to = reinterpret_cast<char*>(buffer.data());
    size_t to_left = buffer.size() * sizeof(char16_t);
    const size_t done = ::iconv(converter, &from, &from_left, &to, &to_left);
    ::iconv_close(converter);
    if (done == static_cast<size_t>(-1) || from_left != 0) return false;
    // iconv lowers to_left by the bytes it writes, so the rest is unused tail. For "é", 2 input
    // bytes give a 2-unit buffer; 2 of its 4 bytes stay free, leaving 2 - 1 = 1 unit.
    buffer.resize(buffer.size() - to_left / sizeof(char16_t));
    *out = std::move(buffer);
    return true;
}

WidePath::~WidePath() {
    // fd_ is still -1 when the name converted directly or the open failed.
    if (fd_ >= 0) ::close(fd_);
}

bool WidePath::Set(const std::string& name, std::string* problem) {
    std::u16string wide;
    if (Utf8ToUtf16(name, &wide) && wide.find(u'\0') == std::u16string::npos) {
        text_.assign(wide.begin(), wide.end());
        return true;
    }
    // Not UTF-8: the same file, by a name that is. The library's own open
    // of it takes its lock as usual.
    fd_ = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        *problem = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    // This path, such as /proc/self/fd/5, resolves only while fd_ is open, so the WidePath must
    // outlive every use of the name. It is plain ASCII, so widening char by char is exact.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd_);
    text_.assign(by_descriptor.begin(), by_descriptor.end());
    return true;
}

}  // namespace pellucid_tool
