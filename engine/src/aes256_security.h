// SPDX-License-Identifier: Apache-2.0
// The standard security handler at revision 6: AES-256 with a random file
// key, opened by one password that is both the user and the owner password.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine_crypto.h"

namespace vornex {

inline constexpr int32_t kSecurePermissions = -4;

struct Aes256Security {
    Aes256Security();
    ~Aes256Security();  // waits for password hashes still running
    Aes256Security(const Aes256Security&) = delete;
    Aes256Security& operator=(const Aes256Security&) = delete;

    unsigned char file_key[32];
    Bytes o, u, oe, ue, perms;  // 48, 48, 32, 32, 16 bytes

    struct Derivation;  // the password hashes while they run
    std::unique_ptr<Derivation> derivation;
};

// The file key is random, not made from the password: only /O, /U, /OE
// and /UE are, by four password hashes of about a millisecond each. So the
// key and salts are drawn first, the hashes start on a thread of their own
// (on the caller's, before returning, when the system gives none), and the
// key is there to encrypt with at once; FinishAes256Security waits for the
// hashes and fills the four entries. Start is false when the random source
// cannot answer, Finish when a hash failed (out of memory, or the crypto
// backend). Every copy of the password made on the way is wiped before it
// is freed, as soon as the last hash that needs it is done.
bool StartAes256Security(const char* password, size_t length, Aes256Security* security);
bool FinishAes256Security(Aes256Security* security);
// Both.
bool MakeAes256Security(const char* password, size_t length, Aes256Security* security);
inline bool MakeAes256Security(const std::string& password, Aes256Security* security) {
    return MakeAes256Security(password.data(), password.size(), security);
}

// The revision 6 password hash (iterated SHA-2 with AES-128): the one the
// library checks passwords with (shared/revision6_hash.h), over this
// engine's crypto seam; its working copies of the password are wiped.
Bytes HashRevision6(const Bytes& password, const unsigned char salt[8], const Bytes& user_key);

// A string or stream as AESV3 stores it: a random 16-byte vector, then the
// data padded to whole blocks and encrypted with the file key.
bool EncryptAesV3(const Aes256Security& security, const unsigned char* data, size_t length, Bytes* out);
// The same, turning data itself into the stored form; with vector given,
// its 16 bytes (drawn from the random source before) are the vector.
bool EncryptAesV3InPlace(const Aes256Security& security, Bytes* data, const unsigned char* vector = nullptr);
// The same for data whose first 16 bytes are room for the vector (their
// value does not matter) and the rest the plain text: nothing is moved,
// only the padding is appended. False when data is shorter than 16 bytes.
bool EncryptAesV3Behind(const Aes256Security& security, Bytes* data);

// The same in steps, for data that is encrypted while it arrives. Data is
// the stored form being made: 16 bytes for the vector, then the plain
// text. Begin: a random vector into data[0..16). Part: encrypts the plain
// bytes [16 + from, 16 + to) where they lie (from and to multiples of 16),
// chained from the 16 bytes before them, so that steps over consecutive
// ranges give what one pass gives. Finish: pads the plain text after its
// first `done` bytes (which Part has encrypted) and encrypts the rest.
bool EncryptAesV3Begin(unsigned char* data);
bool EncryptAesV3Part(const Aes256Security& security, unsigned char* data, size_t from, size_t to);
bool EncryptAesV3Finish(const Aes256Security& security, Bytes* data, size_t done);

}  // namespace vornex
