// SPDX-License-Identifier: Apache-2.0
// The engine's seam to the system: hashes, AES and random bytes (and the
// clock, in document_facts.h). A nettle and getrandom backend in src/posix/;
// a CNG (bcrypt.dll) backend in src/win32/ takes its place on Windows. No
// other engine file includes a crypto or OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/secret_wipe.h"

namespace vornex {

using Bytes = std::vector<unsigned char>;

// A digest or ciphertext comes back shorter than it should (empty) only
// when the backend fails; callers check the length.
Bytes Sha256(const Bytes& data);
Bytes Sha384(const Bytes& data);
Bytes Sha512(const Bytes& data);

// The same over a buffer (bits 256, 384 or 512) into out, which has room
// for bits/8 bytes; false when the backend fails. The password hash's
// digests: no copy of the input, no buffer per digest.
bool Sha2Into(unsigned bits, const unsigned char* data, size_t length, unsigned char* out);

// CBC without padding; data's length is a multiple of 16.
Bytes Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], const Bytes& data);
Bytes Aes256CbcEncrypt(const unsigned char key[32], const unsigned char iv[16], const Bytes& data);
// CBC without padding over data itself (length a multiple of 16); false
// when the backend cannot encrypt.
bool Aes256CbcEncryptInPlace(const unsigned char key[32], const unsigned char iv[16], unsigned char* data,
                             size_t length);
bool Aes128CbcEncryptInPlace(const unsigned char key[16], const unsigned char iv[16], unsigned char* data,
                             size_t length);
// One block, no chaining; false when the backend cannot encrypt.
bool Aes256EncryptBlock(const unsigned char key[32], const unsigned char in[16], unsigned char out[16]);

// Overwrites memory that held a secret before it is freed (the one wipe
// the library and the engine share).
inline void Wipe(void* data, size_t length) { pellucid::shared::WipeSecret(data, length); }
inline void Wipe(Bytes* bytes) {
    Wipe(bytes->data(), bytes->size());
    bytes->clear();
}

// Bytes from the system's random source; false when it cannot answer.
bool RandomBytes(unsigned char* out, size_t length);

}  // namespace vornex
