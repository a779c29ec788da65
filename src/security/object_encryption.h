// SPDX-License-Identifier: Apache-2.0
// The bytes of one string or stream of an encrypted document, encrypted or
// decrypted as the document's handler does it: RC4 under the object's key
// (revision 2), or AES-256-CBC under the file key with a vector in front
// and padding behind (revision 6).
#pragma once

#include <cstdint>
#include <string>

#include "security/standard_security.h"

namespace pellucid {

// In place; false when a crypto call fails or, decrypting, the stored form
// is not sound.
bool EncryptObjectData(const ObjectKey& file_key, uint32_t number, uint32_t generation, std::string* data);
bool DecryptObjectData(const ObjectKey& file_key, uint32_t number, uint32_t generation, std::string* data);

}  // namespace pellucid
