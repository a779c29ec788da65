// SPDX-License-Identifier: Apache-2.0
#include "document_kind.h"

#include "shared/hex_text.h"

namespace vornex {

std::string EngineHex(const unsigned char* data, size_t length) {
    return pellucid::shared::Hex(data, length, pellucid::shared::HexDigits::kUpper);
}

// A literal string with parentheses and backslashes escaped, so a(b gives (a\(b). Empty text still
// gives (), because EngineDocument::End takes an empty result as failure.
std::string DocumentKind::TextString(const std::string& text) const {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

std::unique_ptr<DocumentKind> MakeDocumentKind(EngineKind kind) {
    switch (kind) {
        case EngineKind::kHighCompression: return MakeCompactKind();
        case EngineKind::kSecure: return MakeSecureKind();
        case EngineKind::kPdfa: return MakePdfaKind();
    }
    // Reached only when kind holds no named enumerator, as after a cast from an integer.
    return nullptr;
}

}  // namespace vornex
