// SPDX-License-Identifier: Apache-2.0
// CipherContext over CryptoAPI with the enhanced RSA and AES provider:
// SHA-2 hashes (CALG_SHA_256, _384, _512) and AES keys (CALG_AES_128,
// CALG_AES_256) imported as plain-text key blobs, in CBC mode without
// padding (every call is a whole number of blocks and never final).
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <cstring>

#include "platform/cipher_context.h"

namespace pellucid {
namespace {

// Hashing and AES-CBC run through one CryptoAPI provider handle, which Acquire stores in provider_
// and without which the hash and cipher methods return false. Each call creates and destroys its
// own hash or key, so nothing but the provider lives on in the object between calls. Chaining is
// left to the caller's vector: encryption and decryption write the last cipher block back to iv,
// so a long text can be passed in several pieces. Decrypting a single block is built on the CBC
// path.
constexpr char kProvider[] = "Microsoft Enhanced RSA and AES Cryptographic Provider";
// Its name on Windows XP.
constexpr char kXpProvider[] = "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";

HCRYPTPROV Provider(void* slot) { return static_cast<HCRYPTPROV>(reinterpret_cast<uintptr_t>(slot)); }

// A plain-text key blob: header, key size, key bytes.
struct KeyBlob {
    // The members lie without gaps (8 + 4 + 32 bytes), so the struct can be handed to
    // CryptImportKey as raw bytes.
    BLOBHEADER header;
    DWORD size;
    BYTE key[32];
};

// An imported AES key in CBC mode from the given vector, destroyed (and its
// blob wiped) when it goes.
class AesKey {
public:
    AesKey(HCRYPTPROV provider, const unsigned char* key, size_t length, const unsigned char iv[kAesBlockBytes]) {
        // Another length leaves key_ at 0, which callers test through get(). The check also keeps
        // the memcpy below within the 32-byte array.
        if (length != 16 && length != 32) return;
        KeyBlob blob{};
        blob.header.bType = PLAINTEXTKEYBLOB;
        blob.header.bVersion = CUR_BLOB_VERSION;
        blob.header.aiKeyAlg = length == 16 ? CALG_AES_128 : CALG_AES_256;
        blob.size = static_cast<DWORD>(length);
        std::memcpy(blob.key, key, length);
        // Only the used part of the key array counts: 8 + 4 + 16 = 28 bytes for AES-128, 44 for
        // AES-256.
        const DWORD blob_size = static_cast<DWORD>(sizeof blob.header + sizeof blob.size + length);
        if (!::CryptImportKey(provider, reinterpret_cast<const BYTE*>(&blob), blob_size, 0, 0, &key_)) key_ = 0;
        // The blob holds the key in plain form on the stack. Unlike a plain memset,
        // SecureZeroMemory is not optimized away.
        SecureZeroMemory(&blob, sizeof blob);
        DWORD mode = CRYPT_MODE_CBC;
        // A key that takes the mode but not the vector, or neither, is given up, so a non-zero
        // key_ is always ready for use.
        if (key_ != 0 && (!::CryptSetKeyParam(key_, KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0) ||
                          !::CryptSetKeyParam(key_, KP_IV, iv, 0))) {
            ::CryptDestroyKey(key_);
            key_ = 0;
        }
    }
    ~AesKey() {
        if (key_ != 0) ::CryptDestroyKey(key_);
    }
    // A copy would destroy the same handle a second time.
    AesKey(const AesKey&) = delete;
    AesKey& operator=(const AesKey&) = delete;
    HCRYPTKEY get() const { return key_; }

private:
    HCRYPTKEY key_ = 0;
};

}  // namespace

bool CipherContext::Acquire() {
    // A second Acquire is refused, as it would overwrite a handle that still has to be released.
    if (provider_ != nullptr) return false;
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashes and imported keys do not
    // need.
    if (!::CryptAcquireContextA(&provider, nullptr, kProvider, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        !::CryptAcquireContextA(&provider, nullptr, kXpProvider, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return false;
    provider_ = reinterpret_cast<void*>(static_cast<uintptr_t>(provider));
    return true;
}

bool CipherContext::Sha2(unsigned bits, const void* data, size_t length, unsigned char* out) {
    // CryptHashData takes a DWORD, so a greater length would be cut short by the cast below.
    if (provider_ == nullptr || out == nullptr || length > MAXDWORD) return false;
    ALG_ID algorithm = 0;
    switch (bits) {
        case 256: algorithm = CALG_SHA_256; break;
        case 384: algorithm = CALG_SHA_384; break;
        case 512: algorithm = CALG_SHA_512; break;
        default: return false;
    }
    HCRYPTHASH hash = 0;
    if (!::CryptCreateHash(Provider(provider_), algorithm, 0, 0, &hash)) return false;
    // The caller's buffer must hold bits / 8 bytes: 32, 48 or 64. No capacity is passed in to
    // check against.
    DWORD size = bits / 8;
    const bool ok = ::CryptHashData(hash, static_cast<const BYTE*>(data), static_cast<DWORD>(length), 0) &&
                    ::CryptGetHashParam(hash, HP_HASHVAL, out, &size, 0) && size == bits / 8;
    ::CryptDestroyHash(hash);
    return ok;
}

bool CipherContext::AesCbcEncrypt(const unsigned char* key, size_t key_length, unsigned char iv[kAesBlockBytes],
                                  unsigned char* data, size_t length) {
    // 0xFFFFFFF0 is the greatest multiple of 16 that fits in a DWORD.
    if (provider_ == nullptr || length % kAesBlockBytes != 0 || length > 0xFFFFFFF0u) return false;
    // Returns before the key is looked at, so an empty text succeeds with iv unchanged.
    if (length == 0) return true;
    const AesKey k(Provider(provider_), key, key_length, iv);
    if (k.get() == 0) return false;
    DWORD size = static_cast<DWORD>(length);
    // With FALSE for the final flag no padding is added, so the text is encrypted in place and
    // keeps its length.
    if (!::CryptEncrypt(k.get(), 0, FALSE, 0, data, &size, size) || size != length) return false;
    std::memcpy(iv, data + length - kAesBlockBytes, kAesBlockBytes);
    return true;
}

bool CipherContext::AesCbcDecrypt(const unsigned char* key, size_t key_length, unsigned char iv[kAesBlockBytes],
                                  unsigned char* data, size_t length) {
    if (provider_ == nullptr || length % kAesBlockBytes != 0 || length > 0xFFFFFFF0u) return false;
    if (length == 0) return true;
    const AesKey k(Provider(provider_), key, key_length, iv);
    if (k.get() == 0) return false;
    unsigned char next[kAesBlockBytes];
    // Decryption overwrites the cipher text in place, so its last block, the next vector, is saved
    // first.
    std::memcpy(next, data + length - kAesBlockBytes, kAesBlockBytes);
    DWORD size = static_cast<DWORD>(length);
    if (!::CryptDecrypt(k.get(), 0, FALSE, 0, data, &size) || size != length) return false;
    std::memcpy(iv, next, kAesBlockBytes);
    return true;
}

bool CipherContext::AesDecryptBlock(const unsigned char* key, size_t key_length, unsigned char block[kAesBlockBytes]) {
    // One block of CBC from a zero vector is the block cipher itself.
    unsigned char zero[kAesBlockBytes] = {};
    // The call writes the old cipher block into the local vector, which is then dropped, so blocks
    // stay independent of each other.
    return AesCbcDecrypt(key, key_length, zero, block, kAesBlockBytes);
}

void CipherContext::Release() {
    // If the release fails the handle is kept, so a later call can try again.
    if (provider_ != nullptr && ::CryptReleaseContext(Provider(provider_), 0)) provider_ = nullptr;
}

}  // namespace pellucid
