// SPDX-License-Identifier: Apache-2.0
// The revision 6 password hash (AES-256 security): SHA-256 first, then
// rounds of AES-128-CBC and SHA-256/384/512, 64 at the least. The digests
// and the cipher come from the caller's crypto seam (the library's
// CipherContext, the engine's backend), so this file holds no crypto of
// its own, only the rounds.
#pragma once

#include <cstddef>

namespace pellucid::shared {

// The most password bytes revision 6 counts.
inline constexpr size_t kRevision6PasswordLimit = 127;

class Revision6Primitives {
public:
    virtual ~Revision6Primitives() = default;
    // The SHA-256, SHA-384 or SHA-512 digest (bits 256, 384 or 512) of the
    // bytes into out, which has room for bits/8 bytes.
    virtual bool Sha2(unsigned bits, const unsigned char* data, size_t length, unsigned char* out) = 0;
    // AES-128 in CBC mode without padding, in place over length bytes (a
    // whole number of blocks).
    virtual bool Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], unsigned char* data,
                                  size_t length) = 0;
};

// The hash of password (only its first 127 bytes count), an 8-byte salt
// and the extra bytes (the 48 bytes of U for the owner's hashes, else
// none) into out. Every working copy of the password is wiped. False when
// a crypto call failed or memory ran out.
bool HashRevision6(Revision6Primitives& crypto, const unsigned char* password, size_t password_length,
                   const unsigned char salt[8], const unsigned char* extra, size_t extra_length,
                   unsigned char out[32]);

}  // namespace pellucid::shared
