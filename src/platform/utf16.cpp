// SPDX-License-Identifier: Apache-2.0
#include "platform/utf16.h"

namespace pellucid::platform {

// Turns UTF-16 into UTF-8 one code point at a time, joining surrogate pairs first and then writing
// one to four bytes by size. A null or empty text leaves out as it was; a bad surrogate further on
// leaves the part converted so far.
bool Utf16ToUtf8(const PellucidWChar* text, std::string* out) {
    if (text == nullptr || text[0] == 0) return false;
    out->clear();
    for (const PellucidWChar* p = text; *p != 0; ++p) {
        uint32_t c = static_cast<uint16_t>(*p);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Reading p[1] stays inside the text: at worst it is the closing NUL, which fails the
            // range check.
            uint32_t low = static_cast<uint16_t>(p[1]);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

}  // namespace pellucid::platform
