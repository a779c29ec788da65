// SPDX-License-Identifier: Apache-2.0
// Bytes as hexadecimal text: the library writes lower-case digits (its
// identifiers and keys), the engine upper-case (its strings and /ID).
#pragma once

#include <cstddef>
#include <string>

namespace pellucid::shared {

enum class HexDigits { kLower, kUpper };

// Appends two digits per byte to text.
void AppendHex(const unsigned char* bytes, size_t count, HexDigits digits, std::string* text);

inline std::string Hex(const unsigned char* bytes, size_t count, HexDigits digits) {
    std::string text;
    AppendHex(bytes, count, digits, &text);
    return text;
}

}  // namespace pellucid::shared
