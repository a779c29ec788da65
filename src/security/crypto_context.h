// SPDX-License-Identifier: Apache-2.0
// MD5 digests and RC4 encryption through the platform's crypto provider.
// Each use builds its own context within one library call and releases it
// before returning; every operation answers true for success.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellucid {

class CryptoContext {
public:
    CryptoContext() = default;
    CryptoContext(const CryptoContext&) = delete;
    CryptoContext& operator=(const CryptoContext&) = delete;
    // Callers release explicitly; the destructor is only a safety net for
    // paths that return early.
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
    // Releases key, hash and provider, each only when held.
    void Release();

private:
    void* provider_ = nullptr;
    void* hash_ = nullptr;
    void* key_ = nullptr;
};

}  // namespace pellucid
