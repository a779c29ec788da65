// SPDX-License-Identifier: Apache-2.0
#include "security/revision6_password.h"

#include <cstring>
#include <vector>

#include "platform/cipher_context.h"
#include "security/byte_routines.h"

namespace pellucid {
namespace {

// A buffer that held a secret, wiped when it goes.
struct WipedBuffer {
    std::vector<unsigned char> bytes;
    ~WipedBuffer() {
        if (!bytes.empty()) WipeBytes(bytes.data(), bytes.size());
    }
};

// Whether the hash of password with the salt at salt_at of entry (and the
// extra bytes) is the entry's first 32 bytes; when it is, the file key is
// the wrapped key decrypted (AES-256-CBC, zero vector) under the hash of
// the key salt after it.
PasswordMatch Match(const unsigned char* password, size_t length, const unsigned char entry[48],
                    const unsigned char* extra, size_t extra_length, const unsigned char wrapped[32],
                    unsigned char key[kAes256KeyBytes]) {
    unsigned char hash[32];
    if (!HashRevision6(password, length, entry + 32, extra, extra_length, hash)) return PasswordMatch::kFailed;
    const bool match = std::memcmp(hash, entry, 32) == 0;
    WipeBytes(hash, sizeof hash);
    if (!match) return PasswordMatch::kWrong;
    unsigned char key_hash[32];
    if (!HashRevision6(password, length, entry + 40, extra, extra_length, key_hash)) return PasswordMatch::kFailed;
    CipherContext aes;
    unsigned char iv[kAesBlockBytes] = {};
    std::memcpy(key, wrapped, kAes256KeyBytes);
    const bool ok = aes.Acquire() && aes.AesCbcDecrypt(key_hash, sizeof key_hash, iv, key, kAes256KeyBytes);
    WipeBytes(key_hash, sizeof key_hash);
    if (!ok) {
        WipeBytes(key, kAes256KeyBytes);
        return PasswordMatch::kFailed;
    }
    return PasswordMatch::kUser;
}

// Whether /Perms, decrypted under the file key, holds the dictionary's P
// and /EncryptMetadata and the "adb" mark.
PasswordMatch ConfirmPerms(const Revision6Values& v, const unsigned char key[kAes256KeyBytes]) {
    unsigned char block[kAesBlockBytes];
    std::memcpy(block, v.perms, sizeof block);
    CipherContext aes;
    if (!aes.Acquire() || !aes.AesDecryptBlock(key, kAes256KeyBytes, block)) return PasswordMatch::kFailed;
    const uint32_t p = static_cast<uint32_t>(v.permissions);
    bool ok = block[9] == 'a' && block[10] == 'd' && block[11] == 'b' &&
              block[8] == (v.encrypt_metadata ? 'T' : 'F');
    for (int i = 0; i < 4; ++i) ok = ok && block[i] == static_cast<unsigned char>(p >> (8 * i));
    WipeBytes(block, sizeof block);
    return ok ? PasswordMatch::kUser : PasswordMatch::kUnconfirmed;
}

}  // namespace

bool HashRevision6(const unsigned char* password, size_t password_length, const unsigned char salt[8],
                   const unsigned char* extra, size_t extra_length, unsigned char out[32]) {
    if (password_length > kRevision6PasswordBytes) password_length = kRevision6PasswordBytes;
    CipherContext crypto;
    if (!crypto.Acquire()) return false;
    WipedBuffer first;
    first.bytes.reserve(password_length + 8 + extra_length);
    first.bytes.insert(first.bytes.end(), password, password + password_length);
    first.bytes.insert(first.bytes.end(), salt, salt + 8);
    if (extra_length > 0) first.bytes.insert(first.bytes.end(), extra, extra + extra_length);
    unsigned char k[64];  // the current hash: 32, 48 or 64 bytes
    size_t k_length = 32;
    if (!crypto.Sha2(256, first.bytes.data(), first.bytes.size(), k)) return false;
    // One round's input, 64 times password, hash and extra bytes; its
    // largest form (a 64-byte hash) is sized once.
    const size_t most = 64 * (password_length + 64 + extra_length);
    WipedBuffer round_bytes;
    round_bytes.bytes.reserve(most);
    bool ok = true;
    for (unsigned round = 1; ok; ++round) {
        std::vector<unsigned char>& e = round_bytes.bytes;
        e.clear();
        for (int i = 0; i < 64; ++i) {
            e.insert(e.end(), password, password + password_length);
            e.insert(e.end(), k, k + k_length);
            if (extra_length > 0) e.insert(e.end(), extra, extra + extra_length);
        }
        // AES-128-CBC keyed by the hash's first 16 bytes from its next 16.
        unsigned char key[16], iv[kAesBlockBytes];
        std::memcpy(key, k, 16);
        std::memcpy(iv, k + 16, 16);
        ok = crypto.AesCbcEncrypt(key, sizeof key, iv, e.data(), e.size());
        WipeBytes(key, sizeof key);
        WipeBytes(iv, sizeof iv);
        if (!ok) break;
        // The first 16 bytes as one big number modulo 3 is their sum modulo
        // 3, since 256 leaves 1 modulo 3.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += e[static_cast<size_t>(i)];
        static const unsigned kBits[3] = {256, 384, 512};
        const unsigned bits = kBits[sum % 3];
        ok = crypto.Sha2(bits, e.data(), e.size(), k);
        k_length = bits / 8;
        if (round >= 64 && e.back() <= round - 32) break;
    }
    if (ok) std::memcpy(out, k, 32);
    WipeBytes(k, sizeof k);
    return ok;
}

PasswordMatch CheckRevision6Password(const char* password, const Revision6Values& values,
                                     unsigned char key[kAes256KeyBytes]) {
    size_t length = 0;
    while (password != nullptr && length < kRevision6PasswordBytes && password[length] != '\0') ++length;
    static const unsigned char kNone[1] = {0};
    const auto* bytes = password != nullptr ? reinterpret_cast<const unsigned char*>(password) : kNone;
    PasswordMatch m = Match(bytes, length, values.user, nullptr, 0, values.user_key, key);
    if (m == PasswordMatch::kWrong) {
        m = Match(bytes, length, values.owner, values.user, sizeof values.user, values.owner_key, key);
        if (m == PasswordMatch::kUser) m = PasswordMatch::kOwner;
    }
    if (m != PasswordMatch::kUser && m != PasswordMatch::kOwner) return m;
    const PasswordMatch confirmed = ConfirmPerms(values, key);
    if (confirmed != PasswordMatch::kUser) {
        WipeBytes(key, kAes256KeyBytes);
        return confirmed;
    }
    return m;
}

}  // namespace pellucid
