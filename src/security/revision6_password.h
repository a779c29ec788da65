// SPDX-License-Identifier: Apache-2.0
// The password check of the standard security handler, revision 6
// (AES-256, /V 5): whether a password opens a file as its user or its owner,
// the 32-byte file key it unwraps, and the check of that key against
// /Perms. The digests and ciphers come from the platform's CipherContext.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "security/password_check.h"
#include "shared/revision6_hash.h"

namespace pellucid {

inline constexpr size_t kAes256KeyBytes = 32;
// The most password bytes revision 6 counts.
inline constexpr size_t kRevision6PasswordBytes = shared::kRevision6PasswordLimit;

// The Encrypt dictionary's O, U (48 bytes: hash, validation salt, key
// salt), OE, UE (the wrapped file key), Perms, P and /EncryptMetadata.
struct Revision6Values {
    unsigned char owner[48] = {};
    unsigned char user[48] = {};
    unsigned char owner_key[32] = {};
    unsigned char user_key[32] = {};
    unsigned char perms[16] = {};
    int32_t permissions = 0;
    bool encrypt_metadata = true;
};

// The revision 6 hash of password (at most 127 bytes), an 8-byte salt and
// the extra bytes (the 48 bytes of U for the owner's hashes, else none):
// SHA-256 first, then rounds of AES-128-CBC and SHA-256/384/512, 64 at the
// least (shared/revision6_hash.h, over the platform's CipherContext).
// False when a crypto call failed.
bool HashRevision6(const unsigned char* password, size_t password_length, const unsigned char salt[8],
                   const unsigned char* extra, size_t extra_length, unsigned char out[32]);

// Checks password (UTF-8, null counts as empty; only its first 127 bytes
// count) as the user password, then as the owner password. On kUser or
// kOwner, key holds the file key, which /Perms has confirmed (its P and
// /EncryptMetadata agree with the dictionary's). kUnconfirmed: a file key
// /Perms does not confirm; kFailed: a crypto call failed.
PasswordMatch CheckRevision6Password(const char* password, const Revision6Values& values,
                                     unsigned char key[kAes256KeyBytes]);

}  // namespace pellucid
