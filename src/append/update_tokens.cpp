// SPDX-License-Identifier: Apache-2.0
// The tokens of the general update's new object versions.
#include <string>

#include "append/update_parts.h"
#include "security/byte_routines.h"
#include "security/object_encryption.h"

namespace pellucid {

using pdfread::ObjectRef;
using pdfread::PdfObject;

// Builds the text of references, strings and whole values for new object versions. ValueToken
// copies a value's bytes where it can and otherwise rebuilds it recursively, handing each string
// to StringToken, which encrypts it when there is a key.
std::string RefText(ObjectRef r) { return std::to_string(r.number) + " " + std::to_string(r.generation) + " R"; }

bool StringToken(const ObjectKey* key, ObjectRef r, const std::string& text, std::string* token) {
    // The text goes between the parentheses unescaped, so the caller passes it ready for a literal
    // string.
    if (key == nullptr) {
        *token = "(" + text + ")";
        return true;
    }
    // AES-256: a fresh vector for every string.
    std::string bytes = text;
    if (!EncryptObjectData(*key, r.number, r.generation, &bytes)) return false;
    std::string hex;
    // Encrypted bytes can include parentheses and backslashes, which hex digits avoid.
    HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &hex);
    *token = "<" + hex + ">";
    return true;
}

bool ValueToken(const GeneralUpdate& plan, const ObjectKey* key, ObjectRef r, const PdfObject& value,
                std::string* token) {
    // Outside an object stream the strings are already encrypted under this object's number, so
    // their bytes stay valid in the new version.
    if (key == nullptr || plan.packed.count(r.number) == 0) {
        *token = value.raw;
        return true;
    }
    switch (value.kind) {
        case PdfObject::Kind::kString: return StringToken(key, r, value.text, token);
        case PdfObject::Kind::kArray: {
            std::string out = "[";
            for (const PdfObject& item : value.items) {
                std::string t;
                // Nested values keep r, since their strings belong to the enclosing object.
                if (!ValueToken(plan, key, r, item, &t)) return false;
                out += (out.size() > 1 ? " " : "") + t;
            }
            *token = out + "]";
            return true;
        }
        case PdfObject::Kind::kDictionary: {
            std::string out = "<<";
            for (const pdfread::DictEntry& e : value.entries) {
                std::string t;
                if (!ValueToken(plan, key, r, e.second, &t)) return false;
                out += " " + e.key_raw + " " + t;
            }
            *token = out + " >>";
            return true;
        }
        // The remaining kinds contain no string to encrypt.
        default: *token = value.raw; return true;
    }
}

}  // namespace pellucid
