// SPDX-License-Identifier: Apache-2.0
// The standard security handler, revision 2 (40-bit RC4): O, U and P from
// one password, and the file key from which every stream gets its own key.
#pragma once

#include <cstdint>
#include <string>

namespace pellucid {

// O, U (64 lower-case hex digits each) and P of the Encrypt dictionary.
struct EncryptionRecord {
    std::string owner_hex;
    std::string user_hex;
    int32_t permissions = 0;
};

// The MD5 value whose first 5 bytes are the file key, and the object whose
// stream is being encrypted. An AES-256 file (aes set; only appends to one
// set it) has a 32-byte file key instead, used as it is for every object.
struct ObjectKey {
    unsigned char key[16] = {};
    uint32_t object_number = 0;
    uint32_t generation = 0;
    bool aes = false;
    unsigned char aes_key[32] = {};
    bool plain_metadata = false;  // AES-256 with /EncryptMetadata false
};

inline constexpr int32_t kPermissionsAll = -4;
inline constexpr unsigned kFileKeyBytes = 5;
inline constexpr unsigned kObjectKeyBits = 80;

// The 32-byte padding string of the PDF standard's password algorithm.
extern const unsigned char kPasswordPadding[32];

// Fills record and key from the password (null counts as empty) and the
// identifier text (32 hex digits). Answers false when the identifier does
// not decode or a crypto call fails.
bool ComputeEncryptionValues(const char* password, EncryptionRecord* record, unsigned char key[16],
                             const std::string& identifier);

// The 10-byte input of a stream's key: file key, object number (3 bytes) and
// generation (2 bytes), least significant first.
void BuildObjectKeyInput(const ObjectKey& key, unsigned char input[10]);

}  // namespace pellucid
