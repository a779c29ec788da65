// SPDX-License-Identifier: Apache-2.0
// The engine's seam to the system: hashes, AES and random bytes (and the
// clock, in document_facts.h). A nettle and getrandom backend in src/posix/;
// a CNG (bcrypt.dll) backend in src/win32/ takes its place on Windows. No
// other engine file includes a crypto or OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vornex {

using Bytes = std::vector<unsigned char>;

// A digest or ciphertext comes back shorter than it should (empty) only
// when the backend fails; callers check the length.
Bytes Sha256(const Bytes& data);
Bytes Sha384(const Bytes& data);
Bytes Sha512(const Bytes& data);

// CBC without padding; data's length is a multiple of 16.
Bytes Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], const Bytes& data);
Bytes Aes256CbcEncrypt(const unsigned char key[32], const unsigned char iv[16], const Bytes& data);
// CBC without padding over data itself (length a multiple of 16); false
// when the backend cannot encrypt.
bool Aes256CbcEncryptInPlace(const unsigned char key[32], const unsigned char iv[16], unsigned char* data,
                             size_t length);
// One block, no chaining; false when the backend cannot encrypt.
bool Aes256EncryptBlock(const unsigned char key[32], const unsigned char in[16], unsigned char out[16]);

// Overwrites memory that held a secret before it is freed. With GCC and
// Clang a plain memset (as fast as the library's) followed by an empty
// assembly statement that may read the memory, so the compiler cannot drop
// the stores as dead; elsewhere byte stores through a volatile pointer.
// (The password hash wipes several KiB per round: byte stores cost a
// fifth of its time.)
inline void Wipe(void* data, size_t length) {
    if (length == 0) return;
#if defined(__GNUC__) || defined(__clang__)
    std::memset(data, 0, length);
    __asm__ __volatile__("" : : "r"(data) : "memory");
#else
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (length-- > 0) *p++ = 0;
#endif
}
inline void Wipe(Bytes* bytes) {
    Wipe(bytes->data(), bytes->size());
    bytes->clear();
}

// Bytes from the system's random source; false when it cannot answer.
bool RandomBytes(unsigned char* out, size_t length);

}  // namespace vornex
