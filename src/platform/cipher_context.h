// SPDX-License-Identifier: Apache-2.0
// SHA-2 digests and AES in CBC mode through the platform's crypto provider:
// nettle on POSIX (posix/nettle_cipher_context.cpp), CryptoAPI's AES
// provider on Windows (win32/cryptoapi_cipher_context.cpp). It sits beside
// crypto_context.h (MD5 and RC4) as the second half of the crypto seam: the
// AES-256 security code above uses it, the backends implement it. A context
// belongs to the call that made it; the destructor releases the provider.
// Every operation answers true for success.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellucid {

inline constexpr size_t kAesBlockBytes = 16;

class CipherContext {
public:
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    ~CipherContext() { Release(); }

    bool Acquire();
    // The SHA-256, SHA-384 or SHA-512 digest (bits 256, 384 or 512) of the
    // bytes into out, which has room for bits/8 bytes.
    bool Sha2(unsigned bits, const void* data, size_t length, unsigned char* out);
    // AES in CBC mode without padding, in place over length bytes (a whole
    // number of blocks, zero included), with a key of 16 or 32 bytes. iv is
    // the vector on entry and the chaining value on return (the last block
    // of cipher text), so that successive calls continue one stream.
    bool AesCbcEncrypt(const unsigned char* key, size_t key_length, unsigned char iv[kAesBlockBytes],
                       unsigned char* data, size_t length);
    bool AesCbcDecrypt(const unsigned char* key, size_t key_length, unsigned char iv[kAesBlockBytes],
                       unsigned char* data, size_t length);
    // The block cipher itself (ECB of one block): decrypts 16 bytes in place.
    bool AesDecryptBlock(const unsigned char* key, size_t key_length, unsigned char block[kAesBlockBytes]);

private:
    void Release();

    void* provider_ = nullptr;
};

}  // namespace pellucid
