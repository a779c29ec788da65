// SPDX-License-Identifier: Apache-2.0
#include "security/revision6_password.h"

#include <cstring>

#include "platform/cipher_context.h"
#include "security/byte_routines.h"
#include "shared/revision6_hash.h"

namespace pellucid {
namespace {

// The shared hash's digests and cipher, from the platform's CipherContext.
class CipherPrimitives final : public shared::Revision6Primitives {
public:
    // Holds only a reference, so the context must already be acquired and must outlive this
    // object.
    explicit CipherPrimitives(CipherContext& crypto) : crypto_(crypto) {}
    bool Sha2(unsigned bits, const unsigned char* data, size_t length, unsigned char* out) override {
        return crypto_.Sha2(bits, data, length, out);
    }
    bool Aes128CbcEncrypt(const unsigned char key[16], const unsigned char iv[16], unsigned char* data,
                          size_t length) override {
        unsigned char chain[kAesBlockBytes];
        // iv is read-only here, so the cipher gets a local copy as its chaining buffer.
        std::memcpy(chain, iv, sizeof chain);
        const bool ok = crypto_.AesCbcEncrypt(key, 16, chain, data, length);
        WipeBytes(chain, sizeof chain);
        return ok;
    }

private:
    CipherContext& crypto_;
};

// Whether the hash of password with the salt at salt_at of entry (and the
// extra bytes) is the entry's first 32 bytes; when it is, the file key is
// the wrapped key decrypted (AES-256-CBC, zero vector) under the hash of
// the key salt after it.
PasswordMatch Match(const unsigned char* password, size_t length, const unsigned char entry[48],
                    const unsigned char* extra, size_t extra_length, const unsigned char wrapped[32],
                    unsigned char key[kAes256KeyBytes]) {
    unsigned char hash[32];
    // An entry is laid out as 32 hash bytes, the validation salt at 32 to 39 and the key salt at
    // 40 to 47. The first hash only tests the password; key stays untouched when it does not
    // match.
    if (!HashRevision6(password, length, entry + 32, extra, extra_length, hash)) return PasswordMatch::kFailed;
    const bool match = std::memcmp(hash, entry, 32) == 0;
    WipeBytes(hash, sizeof hash);
    if (!match) return PasswordMatch::kWrong;
    unsigned char key_hash[32];
    if (!HashRevision6(password, length, entry + 40, extra, extra_length, key_hash)) return PasswordMatch::kFailed;
    CipherContext aes;
    unsigned char iv[kAesBlockBytes] = {};
    // The unwrapping runs in place in the caller's buffer, which is why a failed decryption has to
    // wipe key before returning.
    std::memcpy(key, wrapped, kAes256KeyBytes);
    const bool ok = aes.Acquire() && aes.AesCbcDecrypt(key_hash, sizeof key_hash, iv, key, kAes256KeyBytes);
    WipeBytes(key_hash, sizeof key_hash);
    if (!ok) {
        WipeBytes(key, kAes256KeyBytes);
        return PasswordMatch::kFailed;
    }
    // Here kUser means only that the entry matched; CheckRevision6Password turns it into kOwner
    // when the entry was O.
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
    // In the decrypted block, bytes 0 to 3 hold P, byte 8 is 'T' or 'F' for the metadata flag, and
    // bytes 9 to 11 are the mark. The remaining bytes are not compared.
    bool ok = block[9] == 'a' && block[10] == 'd' && block[11] == 'b' &&
              block[8] == (v.encrypt_metadata ? 'T' : 'F');
    // P is compared least significant byte first: -4 is 0xFFFFFFFC, so the block must start FC FF
    // FF FF.
    for (int i = 0; i < 4; ++i) ok = ok && block[i] == static_cast<unsigned char>(p >> (8 * i));
    WipeBytes(block, sizeof block);
    return ok ? PasswordMatch::kUser : PasswordMatch::kUnconfirmed;
}

}  // namespace

bool HashRevision6(const unsigned char* password, size_t password_length, const unsigned char salt[8],
                   const unsigned char* extra, size_t extra_length, unsigned char out[32]) {
    CipherContext crypto;
    if (!crypto.Acquire()) return false;
    CipherPrimitives primitives(crypto);
    return shared::HashRevision6(primitives, password, password_length, salt, extra, extra_length, out);
}

PasswordMatch CheckRevision6Password(const char* password, const Revision6Values& values,
                                     unsigned char key[kAes256KeyBytes]) {
    size_t length = 0;
    while (password != nullptr && length < kRevision6PasswordBytes && password[length] != '\0') ++length;
    static const unsigned char kNone[1] = {0};
    // A null password becomes a valid pointer with length 0, so it hashes exactly as an empty one
    // does.
    const auto* bytes = password != nullptr ? reinterpret_cast<const unsigned char*>(password) : kNone;
    PasswordMatch m = Match(bytes, length, values.user, nullptr, 0, values.user_key, key);
    if (m == PasswordMatch::kWrong) {
        // The owner entry is tried only after kWrong; a kFailed from the user check is returned as
        // it is. The owner's hashes also take in all 48 bytes of U, so they depend on the user
        // entry as well.
        m = Match(bytes, length, values.owner, values.user, sizeof values.user, values.owner_key, key);
        if (m == PasswordMatch::kUser) m = PasswordMatch::kOwner;
    }
    if (m != PasswordMatch::kUser && m != PasswordMatch::kOwner) return m;
    const PasswordMatch confirmed = ConfirmPerms(values, key);
    // A key that could not be confirmed is wiped, so the caller receives one only together with
    // kUser or kOwner.
    if (confirmed != PasswordMatch::kUser) {
        WipeBytes(key, kAes256KeyBytes);
        return confirmed;
    }
    return m;
}

}  // namespace pellucid
