// SPDX-License-Identifier: Apache-2.0
// MD5 digests and RC4 encryption through the platform's crypto provider:
// nettle on POSIX (posix/nettle_crypto_context.cpp), CryptoAPI on Windows
// (win32/cryptoapi_crypto_context.cpp). The interface sits here beside its
// backends, since it is the system's crypto seam just as platform.h is its
// file and clock seam: the security code above uses it, the backends
// implement it, and neither reaches up. Each use builds its own context
// within one library call; the destructor releases key, hash and provider.
// Every operation answers true for success.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellucid {

class CryptoContext {
public:
    CryptoContext() = default;
    CryptoContext(const CryptoContext&) = delete;
    CryptoContext& operator=(const CryptoContext&) = delete;
    ~CryptoContext() { Release(); }

    bool Acquire();
    // Starts an MD5 digest over the given bytes (zero bytes are a valid start).
    bool BeginDigest(const void* data, size_t length);
    bool AddData(const void* data, size_t length);
    // Copies the digest into buffer; *length is its capacity on entry and the
    // digest length (16) on return. Fails when the capacity is too small.
    bool GetDigest(unsigned char* buffer, size_t* length);
    // The RC4 key is the first bits/8 bytes of the current digest, unsalted.
    bool DeriveRc4Key(unsigned bits);
    // Encrypts in place; one key stream runs through successive calls.
    // final marks the last chunk of a stream.
    bool Encrypt(bool final, unsigned char* data, size_t length);

private:
    // Releases key, hash and provider, each only when held.
    void Release();

    void* provider_ = nullptr;
    void* hash_ = nullptr;
    void* key_ = nullptr;
};

}  // namespace pellucid
