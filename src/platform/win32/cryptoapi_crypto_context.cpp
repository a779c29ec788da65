// SPDX-License-Identifier: Apache-2.0
// CryptoContext over CryptoAPI with the enhanced RSA provider: MD5 hashes
// and RC4 keys derived from them without salt. The three handles are kept
// in the class's pointer-sized slots.
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>

#include "platform/crypto_context.h"

namespace pellucid {
namespace {

// A context moves through a fixed order of steps. Acquire opens the provider, BeginDigest creates
// an MD5 hash over the first bytes and AddData extends it; the hash is then read by GetDigest or
// turned into an RC4 key by DeriveRc4Key, which Encrypt applies in place. Each step tests the
// handle left by the one before and returns false when it is missing.
constexpr char kProvider[] = "Microsoft Enhanced Cryptographic Provider v1.0";

template <typename Handle>
Handle As(void* slot) {
    return static_cast<Handle>(reinterpret_cast<uintptr_t>(slot));
}

void* Slot(ULONG_PTR handle) { return reinterpret_cast<void*>(static_cast<uintptr_t>(handle)); }

}  // namespace

bool CryptoContext::Acquire() {
    if (provider_ != nullptr) return false;
    HCRYPTPROV provider = 0;
    BOOL ok = ::CryptAcquireContextA(&provider, nullptr, kProvider, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    if (ok != 1) {
        provider = 0;
        ok = ::CryptAcquireContextA(&provider, nullptr, kProvider, PROV_RSA_FULL,
                                    CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET);
    }
    if (!ok) return false;
    provider_ = Slot(provider);
    return true;
}

bool CryptoContext::BeginDigest(const void* data, size_t length) {
    if (provider_ == nullptr || hash_ != nullptr || length > MAXDWORD) return false;
    HCRYPTHASH hash = 0;
    if (!::CryptCreateHash(As<HCRYPTPROV>(provider_), CALG_MD5, 0, 0, &hash)) return false;
    // Stored before any data is hashed, so that Release can destroy the hash even when
    // CryptHashData fails.
    hash_ = Slot(hash);
    return ::CryptHashData(hash, static_cast<const BYTE*>(data), static_cast<DWORD>(length), 0) != 0;
}

bool CryptoContext::AddData(const void* data, size_t length) {
    if (hash_ == nullptr || length > MAXDWORD) return false;
    return ::CryptHashData(As<HCRYPTHASH>(hash_), static_cast<const BYTE*>(data), static_cast<DWORD>(length), 0) !=
           0;
}

bool CryptoContext::GetDigest(unsigned char* buffer, size_t* length) {
    if (hash_ == nullptr || buffer == nullptr || length == nullptr) return false;
    // The first query passes no buffer and only learns the size, 16 bytes for MD5. length is the
    // capacity on entry and the digest size on success.
    DWORD size = 0;
    if (!::CryptGetHashParam(As<HCRYPTHASH>(hash_), HP_HASHVAL, nullptr, &size, 0)) return false;
    if (size > *length) return false;
    if (!::CryptGetHashParam(As<HCRYPTHASH>(hash_), HP_HASHVAL, buffer, &size, 0)) return false;
    *length = size;
    return true;
}

bool CryptoContext::DeriveRc4Key(unsigned bits) {
    // The key is cut from a 16-byte MD5 value, hence whole bytes and 128 bits at most.
    if (hash_ == nullptr || key_ != nullptr || bits == 0 || bits % 8 != 0 || bits > 128) return false;
    HCRYPTKEY key = 0;
    // The upper 16 bits of the flags carry the key length: 40 bits gives 0x00280000.
    const DWORD flags = (static_cast<DWORD>(bits) << 16) | CRYPT_NO_SALT;
    if (!::CryptDeriveKey(As<HCRYPTPROV>(provider_), CALG_RC4, As<HCRYPTHASH>(hash_), flags, &key)) return false;
    key_ = Slot(key);
    return true;
}

bool CryptoContext::Encrypt(bool final, unsigned char* data, size_t length) {
    if (key_ == nullptr || length > MAXDWORD) return false;
    DWORD size = static_cast<DWORD>(length);
    // RC4 is a stream cipher, so the length stays the same and size can serve as the buffer's
    // capacity too. While final is false the next call goes on in the same key stream.
    return ::CryptEncrypt(As<HCRYPTKEY>(key_), 0, final ? TRUE : FALSE, 0, data, &size, size) != 0;
}

void CryptoContext::Release() {
    // The key and the hash belong to the provider, so they go before it. A slot is cleared only
    // when its handle was really freed.
    if (key_ != nullptr && ::CryptDestroyKey(As<HCRYPTKEY>(key_))) key_ = nullptr;
    if (hash_ != nullptr && ::CryptDestroyHash(As<HCRYPTHASH>(hash_))) hash_ = nullptr;
    if (provider_ != nullptr && ::CryptReleaseContext(As<HCRYPTPROV>(provider_), 0)) provider_ = nullptr;
}

}  // namespace pellucid
