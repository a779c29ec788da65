// SPDX-License-Identifier: Apache-2.0
// Strings and streams of AES-256 (AESV3) encrypted documents: AES-256-CBC
// under the file key itself (no key per object), a random 16-byte vector in
// front of the cipher text and PKCS#7 padding at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/cipher_context.h"

namespace pellucid {

// The stored length of length plain bytes: the vector and whole padded
// blocks.
inline constexpr uint64_t AesV3Length(uint64_t length) { return 16 + (length / 16 + 1) * 16; }

// One stream encrypted as it is written: Begin draws the vector, Update
// appends the cipher text of every whole block there is so far, Finish
// pads and appends the rest. Each appends to out.
class AesV3Encryptor {
public:
    AesV3Encryptor() = default;
    AesV3Encryptor(const AesV3Encryptor&) = delete;
    AesV3Encryptor& operator=(const AesV3Encryptor&) = delete;
    ~AesV3Encryptor();

    // False when the provider or the random source fails.
    bool Begin(const unsigned char key[32], std::string* out);
    bool Update(const unsigned char* data, size_t length, std::string* out);
    bool Finish(std::string* out);

private:
    CipherContext crypto_;
    unsigned char key_[32] = {};
    unsigned char chain_[kAesBlockBytes] = {};
    unsigned char tail_[kAesBlockBytes] = {};
    size_t tail_length_ = 0;
    bool begun_ = false;
};

// The stored form of plain: vector, cipher text, padding.
bool EncryptAesV3(const unsigned char key[32], const std::string& plain, std::string* stored);
// The plain bytes of a stored string or stream; false for a stored form
// that is not a vector and whole blocks with sound padding.
bool DecryptAesV3(const unsigned char key[32], const std::string& stored, std::string* plain);

}  // namespace pellucid
