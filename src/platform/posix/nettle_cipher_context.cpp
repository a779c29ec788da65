// SPDX-License-Identifier: Apache-2.0
// CipherContext over nettle: its SHA-2 functions and AES with its CBC mode.
// The provider only marks an acquired context.
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/sha2.h>

#include <cstring>

#include "platform/cipher_context.h"

namespace pellucid {
namespace {

// Implements SHA-2 hashing and in-place AES over nettle for a context that must be acquired first:
// each hash or cipher call returns false while the provider pointer is null. Every AES call builds
// a fresh key schedule on its stack from the caller's key, so no key state passes from one call to
// the next. What does carry on is the caller's iv, which nettle advances as it works through the
// data.
int provider_token;  // what an acquired provider handle points at

// An AES key schedule of either size, wiped when it goes.
struct Schedule {
    union {
        aes128_ctx k128;
        aes256_ctx k256;
    };
    // Says which union member is live: 16 means k128, and any other value is taken as k256. A Set
    // call must therefore succeed before the schedule is used.
    size_t key_length = 0;
    ~Schedule() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    bool SetEncrypt(const unsigned char* key, size_t length) {
        key_length = length;
        if (length == 16) aes128_set_encrypt_key(&k128, key);
        else if (length == 32) aes256_set_encrypt_key(&k256, key);
        else return false;
        return true;
    }
    // AES decryption needs its own expanded key, so a schedule set here goes with Decrypt(), never
    // with Encrypt(). A 24-byte key is refused like any other odd size.
    bool SetDecrypt(const unsigned char* key, size_t length) {
        key_length = length;
        if (length == 16) aes128_set_decrypt_key(&k128, key);
        else if (length == 32) aes256_set_decrypt_key(&k256, key);
        else return false;
        return true;
    }
    // The cast fits the typed AES function to nettle's generic cipher signature, which takes the
    // context as a plain pointer. Function and Context() are both picked by key_length, so they
    // agree.
    nettle_cipher_func* Encrypt() const {
        return key_length == 16 ? reinterpret_cast<nettle_cipher_func*>(aes128_encrypt)
                                : reinterpret_cast<nettle_cipher_func*>(aes256_encrypt);
    }
    nettle_cipher_func* Decrypt() const {
        return key_length == 16 ? reinterpret_cast<nettle_cipher_func*>(aes128_decrypt)
                                : reinterpret_cast<nettle_cipher_func*>(aes256_decrypt);
    }
    const void* Context() const { return key_length == 16 ? static_cast<const void*>(&k128) : &k256; }
};

}  // namespace

bool CipherContext::Acquire() {
    // The address serves only as a non-null mark; nothing is allocated, so Release() has nothing
    // to free.
    provider_ = &provider_token;
    return true;
}

bool CipherContext::Sha2(unsigned bits, const void* data, size_t length, unsigned char* out) {
    // Null data is accepted only with length 0, which gives the digest of the empty message.
    if (provider_ == nullptr || out == nullptr || (data == nullptr && length > 0)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // out must have room for the whole digest: 32, 48 or 64 bytes for 256, 384 or 512 bits.
    switch (bits) {
        case 256: {
            sha256_ctx c;
            sha256_init(&c);
            sha256_update(&c, length, bytes);
            sha256_digest(&c, SHA256_DIGEST_SIZE, out);
            return true;
        }
        case 384: {
            sha384_ctx c;
            sha384_init(&c);
            sha384_update(&c, length, bytes);
            sha384_digest(&c, SHA384_DIGEST_SIZE, out);
            return true;
        }
        case 512: {
            sha512_ctx c;
            sha512_init(&c);
            sha512_update(&c, length, bytes);
            sha512_digest(&c, SHA512_DIGEST_SIZE, out);
            return true;
        }
        default: return false;
    }
}

bool CipherContext::AesCbcEncrypt(const unsigned char* key, size_t key_length, unsigned char iv[kAesBlockBytes],
                                  unsigned char* data, size_t length) {
    // No padding is added here: 32 bytes pass, 33 are refused before data or iv is touched.
    if (provider_ == nullptr || length % kAesBlockBytes != 0) return false;
    Schedule s;
    if (!s.SetEncrypt(key, key_length)) return false;
    // nettle's cbc_encrypt leaves the last cipher block in iv.
    if (length > 0) cbc_encrypt(s.Context(), s.Encrypt(), kAesBlockBytes, iv, length, data, data);
    return true;
}

bool CipherContext::AesCbcDecrypt(const unsigned char* key, size_t key_length, unsigned char iv[kAesBlockBytes],
                                  unsigned char* data, size_t length) {
    if (provider_ == nullptr || length % kAesBlockBytes != 0) return false;
    Schedule s;
    if (!s.SetDecrypt(key, key_length)) return false;
    // Decrypts in place and leaves the last cipher block in iv, so a long text can be handed over
    // in consecutive pieces with the same iv buffer.
    if (length > 0) cbc_decrypt(s.Context(), s.Decrypt(), kAesBlockBytes, iv, length, data, data);
    return true;
}

bool CipherContext::AesDecryptBlock(const unsigned char* key, size_t key_length, unsigned char block[kAesBlockBytes]) {
    if (provider_ == nullptr) return false;
    Schedule s;
    if (!s.SetDecrypt(key, key_length)) return false;
    // One bare block, with no iv and no chaining: the cipher function is called directly instead
    // of through CBC.
    s.Decrypt()(s.Context(), kAesBlockBytes, block, block);
    return true;
}

void CipherContext::Release() { provider_ = nullptr; }

}  // namespace pellucid
