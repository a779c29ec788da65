// SPDX-License-Identifier: Apache-2.0
#include "security/standard_security.h"

#include <cstring>

#include "security/byte_routines.h"

namespace pellucid {

const unsigned char kPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// The local buffers that hold the padded password or key material; wiped
// on every way out.
struct KeyScratch {
    unsigned char padded[32];
    unsigned char input[32 + 32 + 4 + 16];
    unsigned char digest[16];
    ~KeyScratch() { WipeBytes(this, sizeof *this); }
};

}  // namespace

bool ComputeEncryptionValues(const char* password, EncryptionRecord* record, unsigned char key[16],
                             const std::string& identifier) {
    KeyScratch s;
    // The password padded (or cut) to 32 bytes; a null password is the
    // empty one.
    // Only the first 32 bytes count, so the text is not read beyond them.
    size_t length = 0;
    while (password != nullptr && length < 32 && password[length] != '\0') ++length;
    if (length > 0) std::memcpy(s.padded, password, length);
    std::memcpy(s.padded + length, kPasswordPadding, 32 - length);

    // O: the padded password under the key from MD5(padded password); the
    // owner password is the user password.
    unsigned char owner[32];
    std::memcpy(owner, s.padded, 32);
    if (!Rc4Buffer(owner, 32, s.padded, 32, kFileKeyBytes * 8)) return false;

    unsigned char id[16];
    size_t id_length = 0;
    if (!HexDecode(identifier, id, sizeof id, &id_length)) return false;

    // Key input: padded password, O, P (little-endian), identifier bytes.
    std::memcpy(s.input, s.padded, 32);
    std::memcpy(s.input + 32, owner, 32);
    const uint32_t p = static_cast<uint32_t>(kPermissionsAll);
    for (int i = 0; i < 4; ++i) s.input[64 + i] = static_cast<unsigned char>(p >> (8 * i));
    std::memcpy(s.input + 68, id, id_length);
    const size_t input_length = 68 + id_length;

    // U: the padding string under the file key.
    unsigned char user[32];
    std::memcpy(user, kPasswordPadding, 32);
    if (!Rc4Buffer(user, 32, s.input, input_length, kFileKeyBytes * 8)) return false;

    if (!Md5Buffer(s.input, input_length, s.digest, sizeof s.digest)) return false;

    HexEncode(owner, 32, &record->owner_hex);
    HexEncode(user, 32, &record->user_hex);
    record->permissions = kPermissionsAll;
    std::memcpy(key, s.digest, 16);
    return true;
}

void BuildObjectKeyInput(const ObjectKey& key, unsigned char input[10]) {
    std::memcpy(input, key.key, kFileKeyBytes);
    input[5] = static_cast<unsigned char>(key.object_number);
    input[6] = static_cast<unsigned char>(key.object_number >> 8);
    input[7] = static_cast<unsigned char>(key.object_number >> 16);
    input[8] = static_cast<unsigned char>(key.generation);
    input[9] = static_cast<unsigned char>(key.generation >> 8);
}

}  // namespace pellucid
