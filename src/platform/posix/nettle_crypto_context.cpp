// SPDX-License-Identifier: Apache-2.0
// CryptoContext over nettle: the hash handle is an MD5 state, the key handle
// an ARCFOUR state, the provider only marks an acquired context.
#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <cstddef>

#include "platform/crypto_context.h"

namespace pellucid {
namespace {
int provider_token;  // what an acquired provider handle points at

// The states hold key material (the hash its input, the cipher the key
// schedule): wiped before they are let go.
template <typename T>
void Wipe(T* state) {
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(state);
    for (size_t i = 0; i < sizeof *state; ++i) p[i] = 0;
}
}  // namespace

bool CryptoContext::Acquire() {
    provider_ = &provider_token;
    return true;
}

bool CryptoContext::BeginDigest(const void* data, size_t length) {
    if (provider_ == nullptr || hash_ != nullptr) return false;
    auto* md5 = new md5_ctx;  // running out of memory throws, as everywhere
    md5_init(md5);
    if (length > 0) md5_update(md5, length, static_cast<const uint8_t*>(data));
    hash_ = md5;
    return true;
}

bool CryptoContext::AddData(const void* data, size_t length) {
    if (hash_ == nullptr) return false;
    if (length > 0) md5_update(static_cast<md5_ctx*>(hash_), length, static_cast<const uint8_t*>(data));
    return true;
}

bool CryptoContext::GetDigest(unsigned char* buffer, size_t* length) {
    if (hash_ == nullptr || buffer == nullptr || length == nullptr) return false;
    if (*length < MD5_DIGEST_SIZE) return false;
    // Digest a copy, so the hash stays usable as a CryptoAPI hash would.
    md5_ctx copy = *static_cast<md5_ctx*>(hash_);
    md5_digest(&copy, MD5_DIGEST_SIZE, buffer);
    Wipe(&copy);
    *length = MD5_DIGEST_SIZE;
    return true;
}

bool CryptoContext::DeriveRc4Key(unsigned bits) {
    if (hash_ == nullptr || key_ != nullptr || bits == 0 || bits % 8 != 0 || bits > 128) return false;
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_ctx copy = *static_cast<md5_ctx*>(hash_);
    md5_digest(&copy, MD5_DIGEST_SIZE, digest);
    Wipe(&copy);
    auto* rc4 = new arcfour_ctx;
    arcfour_set_key(rc4, bits / 8, digest);
    Wipe(&digest);
    key_ = rc4;
    return true;
}

bool CryptoContext::Encrypt(bool /*final*/, unsigned char* data, size_t length) {
    if (key_ == nullptr) return false;
    if (length > 0) arcfour_crypt(static_cast<arcfour_ctx*>(key_), length, data, data);
    return true;
}

void CryptoContext::Release() {
    if (key_ != nullptr) Wipe(static_cast<arcfour_ctx*>(key_));
    delete static_cast<arcfour_ctx*>(key_);
    key_ = nullptr;
    if (hash_ != nullptr) Wipe(static_cast<md5_ctx*>(hash_));
    delete static_cast<md5_ctx*>(hash_);
    hash_ = nullptr;
    provider_ = nullptr;
}

}  // namespace pellucid
