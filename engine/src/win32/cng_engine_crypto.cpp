// SPDX-License-Identifier: Apache-2.0
// The engine's crypto seam over Windows' own CNG (bcrypt.dll): SHA-2 hashes,
// AES in CBC mode and the system's preferred random generator.
#include <windows.h>
#include <bcrypt.h>

#include "engine_crypto.h"

namespace vornex {
namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider, closed when it goes out of scope.
class Provider {
public:
    explicit Provider(const wchar_t* algorithm) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0))) handle_ = nullptr;
    }
    ~Provider() {
        if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The digest of data, or nothing when CNG fails (the callers then see a
// wrong-sized result and refuse it).
bool HashInto(const wchar_t* algorithm, const unsigned char* data, size_t length, unsigned char* out,
              size_t size) {
    if (length > 0xFFFFFFFFu) return false;
    Provider provider(algorithm);
    if (provider.get() == nullptr) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(BCryptCreateHash(provider.get(), &hash, nullptr, 0, nullptr, 0, 0))) return false;
    // BCryptHashData takes a non-const pointer but does not write to it.
    const bool ok = Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(length), 0)) &&
                    Succeeded(BCryptFinishHash(hash, out, static_cast<ULONG>(size), 0));
    BCryptDestroyHash(hash);
    return ok;
}

Bytes Hash(const wchar_t* algorithm, const Bytes& data, size_t size) {
    Bytes out(size);
    if (!HashInto(algorithm, data.data(), data.size(), out.data(), size)) return {};
    return out;
}

// CBC without padding over whole blocks, from in to out (which may be the
// same buffer); false when CNG fails.
bool AesCbcInto(const unsigned char* key, ULONG key_size, const unsigned char iv[16], const unsigned char* in,
                unsigned char* out, size_t length) {
    if (length % 16 != 0 || length > 0xFFFFFFF0u) return false;
    if (length == 0) return true;
    Provider provider(BCRYPT_AES_ALGORITHM);
    if (provider.get() == nullptr) return false;
    wchar_t mode[] = BCRYPT_CHAIN_MODE_CBC;
    if (!Succeeded(BCryptSetProperty(provider.get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode),
                                     sizeof mode, 0)))
        return false;
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!Succeeded(BCryptGenerateSymmetricKey(provider.get(), &handle, nullptr, 0, const_cast<PUCHAR>(key), key_size, 0)))
        return false;
    // CNG updates the vector as it goes, so it gets a copy.
    unsigned char chain[16];
    for (int i = 0; i < 16; ++i) chain[i] = iv[i];
    ULONG written = 0;
    const bool ok = Succeeded(BCryptEncrypt(handle, const_cast<PUCHAR>(in), static_cast<ULONG>(length), nullptr, chain,
                                            sizeof chain, out, static_cast<ULONG>(length), &written, 0)) &&
                    written == length;
    BCryptDestroyKey(handle);
    SecureZeroMemory(chain, sizeof chain);
    return ok;
}

// The same into a new buffer; empty when CNG fails.
Bytes AesCbc(const unsigned char* key, ULONG key_size, const unsigned char iv[16], const Bytes& data) {
    Bytes out(data.size());
    if (!AesCbcInto(key, key_size, iv, data.data(), out.data(), data.size())) return {};
    return out;
}

}  // namespace

Bytes Sha256(const Bytes& data) { return Hash(BCRYPT_SHA256_ALGORITHM, data, 32); }
Bytes Sha384(const Bytes& data) { return Hash(BCRYPT_SHA384_ALGORITHM, data, 48); }
Bytes Sha512(const Bytes& data) { return Hash(BCRYPT_SHA512_ALGORITHM, data, 64); }

bool Sha2Into(unsigned bits, const unsigned char* data, size_t length, unsigned char* out) {
    switch (bits) {
        case 256: return HashInto(BCRYPT_SHA256_ALGORITHM, data, length, out, 32);
        case 384: return HashInto(BCRYPT_SHA384_ALGORITHM, data, length, out, 48);
        case 512: return HashInto(BCRYPT_SHA512_ALGORITHM, data, length, out, 64);
        default: return false;
    }
}

bool Aes128CbcEncryptInPlace(const unsigned char key[16], const unsigned char iv[16], unsigned char* data,
                             size_t length) {
    return AesCbcInto(key, 16, iv, data, data, length);
}

Bytes Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], const Bytes& data) {
    return AesCbc(key, 16, iv, data);
}

Bytes Aes256CbcEncrypt(const unsigned char key[32], const unsigned char iv[16], const Bytes& data) {
    return AesCbc(key, 32, iv, data);
}

bool Aes256CbcEncryptInPlace(const unsigned char key[32], const unsigned char iv[16], unsigned char* data,
                             size_t length) {
    return AesCbcInto(key, 32, iv, data, data, length);
}

bool Aes256EncryptBlock(const unsigned char key[32], const unsigned char in[16], unsigned char out[16]) {
    // One block of CBC under a zero vector is the block cipher itself.
    const unsigned char zero[16] = {};
    const Bytes block = AesCbc(key, 32, zero, Bytes(in, in + 16));
    if (block.size() != 16) return false;
    for (int i = 0; i < 16; ++i) out[i] = block[i];
    return true;
}

bool RandomBytes(unsigned char* out, size_t length) {
    while (length > 0) {
        const ULONG n = length > 0x10000 ? 0x10000 : static_cast<ULONG>(length);
        if (!Succeeded(BCryptGenRandom(nullptr, out, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        out += n;
        length -= n;
    }
    return true;
}

}  // namespace vornex
