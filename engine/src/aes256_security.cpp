// SPDX-License-Identifier: Apache-2.0
#include "aes256_security.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace vornex {
namespace {

constexpr size_t kMaxPasswordBytes = 127;

Bytes Concat(std::initializer_list<const Bytes*> parts) {
    Bytes out;
    for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

}  // namespace

Bytes HashRevision6(const Bytes& password, const unsigned char salt[8], const Bytes& user_key) {
    const Bytes salt_bytes(salt, salt + 8);
    Bytes k = Sha256(Concat({&password, &salt_bytes, &user_key}));
    // A backend that fails answers short results; so does this, then.
    if (k.size() < 32) return {};
    for (int round = 1;; ++round) {
        const Bytes once = Concat({&password, &k, &user_key});
        Bytes repeated;
        repeated.reserve(once.size() * 64);
        for (int i = 0; i < 64; ++i) repeated.insert(repeated.end(), once.begin(), once.end());
        const Bytes e = Aes128CbcEncrypt(k.data(), k.data() + 16, repeated);
        if (e.size() != repeated.size()) return {};
        // The first 16 bytes as a big number, modulo 3, is the sum of the
        // bytes modulo 3, since 256 leaves 1 modulo 3.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += e[static_cast<size_t>(i)];
        switch (sum % 3) {
            case 0: k = Sha256(e); break;
            case 1: k = Sha384(e); break;
            default: k = Sha512(e); break;
        }
        if (k.size() < 32) return {};
        if (round >= 64 && e.back() <= round - 32) break;
    }
    k.resize(32);
    return k;
}

bool MakeAes256Security(const std::string& password, Aes256Security* s) {
    const Bytes pw(password.begin(), password.begin() + static_cast<long>(std::min(password.size(), kMaxPasswordBytes)));
    unsigned char salts[32];  // user validation, user key, owner validation, owner key
    unsigned char tail[4];
    if (!RandomBytes(s->file_key, sizeof s->file_key) || !RandomBytes(salts, sizeof salts) ||
        !RandomBytes(tail, sizeof tail))
        return false;
    const unsigned char zero_iv[16] = {};
    const Bytes key(s->file_key, s->file_key + 32);
    const Bytes none;

    s->u = HashRevision6(pw, salts, none);
    if (s->u.size() != 32) return false;
    s->u.insert(s->u.end(), salts, salts + 16);
    const Bytes user_key_hash = HashRevision6(pw, salts + 8, none);
    if (user_key_hash.size() != 32) return false;
    s->ue = Aes256CbcEncrypt(user_key_hash.data(), zero_iv, key);

    s->o = HashRevision6(pw, salts + 16, s->u);
    if (s->o.size() != 32) return false;
    s->o.insert(s->o.end(), salts + 16, salts + 32);
    const Bytes owner_key_hash = HashRevision6(pw, salts + 24, s->u);
    if (owner_key_hash.size() != 32) return false;
    s->oe = Aes256CbcEncrypt(owner_key_hash.data(), zero_iv, key);
    if (s->ue.size() != 32 || s->oe.size() != 32) return false;

    unsigned char perms[16];
    const uint32_t p = static_cast<uint32_t>(kSecurePermissions);
    for (int i = 0; i < 4; ++i) perms[i] = static_cast<unsigned char>(p >> (8 * i));
    std::memset(perms + 4, 0xFF, 4);
    perms[8] = 'T';  // the metadata is encrypted too
    perms[9] = 'a';
    perms[10] = 'd';
    perms[11] = 'b';
    std::memcpy(perms + 12, tail, 4);
    s->perms.resize(16);
    return Aes256EncryptBlock(s->file_key, perms, s->perms.data());
}

bool EncryptAesV3(const Aes256Security& security, const unsigned char* data, size_t length, Bytes* out) {
    unsigned char iv[16];
    if (!RandomBytes(iv, sizeof iv)) return false;
    Bytes padded(data, data + length);
    const size_t pad = 16 - length % 16;
    padded.insert(padded.end(), pad, static_cast<unsigned char>(pad));
    const Bytes body = Aes256CbcEncrypt(security.file_key, iv, padded);
    if (body.size() != padded.size()) return false;
    out->assign(iv, iv + 16);
    out->insert(out->end(), body.begin(), body.end());
    return true;
}

}  // namespace vornex
