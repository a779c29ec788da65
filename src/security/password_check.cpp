// SPDX-License-Identifier: Apache-2.0
#include "security/password_check.h"

#include <cstring>
#include <vector>

#include "security/byte_routines.h"
#include "security/standard_security.h"

namespace pellucid {
namespace {

constexpr unsigned kKeyBits = kFileKeyBytes * 8;

// The password padded (or cut) to 32 bytes.
void Pad(const char* password, unsigned char padded[32]) {
    size_t length = 0;
    while (password != nullptr && length < 32 && password[length] != '\0') ++length;
    if (length > 0) std::memcpy(padded, password, length);
    std::memcpy(padded + length, kPasswordPadding, 32 - length);
}

// Whether padded is the user password: U is the padding string under the
// key from MD5(padded, O, P, first /ID element).
PasswordMatch MatchUser(const unsigned char padded[32], const Revision2Values& v, unsigned char key[16]) {
    std::vector<unsigned char> input(68 + v.first_id.size());
    std::memcpy(input.data(), padded, 32);
    std::memcpy(input.data() + 32, v.owner, 32);
    const uint32_t p = static_cast<uint32_t>(v.permissions);
    for (int i = 0; i < 4; ++i) input[64 + i] = static_cast<unsigned char>(p >> (8 * i));
    if (!v.first_id.empty()) std::memcpy(input.data() + 68, v.first_id.data(), v.first_id.size());
    unsigned char user[32];
    std::memcpy(user, kPasswordPadding, 32);
    unsigned char digest[16];
    const bool ok = Rc4Buffer(user, 32, input.data(), input.size(), kKeyBits) &&
                    Md5Buffer(input.data(), input.size(), digest, sizeof digest);
    WipeBytes(input.data(), input.size());
    if (!ok) return PasswordMatch::kFailed;
    const bool match = std::memcmp(user, v.user, 32) == 0;
    if (match) std::memcpy(key, digest, 16);
    WipeBytes(digest, sizeof digest);
    return match ? PasswordMatch::kUser : PasswordMatch::kWrong;
}

}  // namespace

PasswordMatch CheckRevision2Password(const char* password, const Revision2Values& values, unsigned char key[16]) {
    unsigned char padded[32];
    Pad(password, padded);
    PasswordMatch m = MatchUser(padded, values, key);
    if (m == PasswordMatch::kWrong) {
        // The owner password: O decrypted under MD5(padded owner password)
        // is the padded user password.
        unsigned char user[32];
        std::memcpy(user, values.owner, 32);
        if (!Rc4Buffer(user, 32, padded, 32, kKeyBits)) {
            m = PasswordMatch::kFailed;
        } else {
            m = MatchUser(user, values, key);
            if (m == PasswordMatch::kUser) m = PasswordMatch::kOwner;
        }
        WipeBytes(user, sizeof user);
    }
    WipeBytes(padded, sizeof padded);
    return m;
}

}  // namespace pellucid
