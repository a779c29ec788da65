// SPDX-License-Identifier: Apache-2.0
#include "shared/hex_text.h"

namespace pellucid::shared {

// Appends two digits per byte, high nibble first, after whatever text already holds: 0x4F gives
// "4f", or "4F" with kUpper.
void AppendHex(const unsigned char* bytes, size_t count, HexDigits digits, std::string* text) {
    const char* table = digits == HexDigits::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    text->reserve(text->size() + 2 * count);
    for (size_t i = 0; i < count; ++i) {
        text->push_back(table[bytes[i] >> 4]);
        text->push_back(table[bytes[i] & 0x0F]);
    }
}

}  // namespace pellucid::shared
