// SPDX-License-Identifier: Apache-2.0
#include "security/object_encryption.h"

#include <utility>

#include "security/aes_v3.h"
#include "security/byte_routines.h"

namespace pellucid {
namespace {

// RC4 is its own inverse.
bool Rc4Object(const ObjectKey& file_key, uint32_t number, uint32_t generation, std::string* data) {
    // Encrypts or decrypts one object's bytes in place, choosing the cipher by the aes flag of the
    // file key. The RC4 path works on a copy of the key that carries the object and generation
    // numbers, so the caller's key stays as it was, and both the copy and the derived input are
    // wiped whether or not the cipher succeeded. The AES path ignores the two numbers and builds
    // its result in a second string, so a failure leaves *data unchanged.
    ObjectKey key = file_key;
    key.object_number = number;
    key.generation = generation;
    unsigned char input[10];
    BuildObjectKeyInput(key, input);
    const bool ok =
        Rc4Buffer(reinterpret_cast<unsigned char*>(data->data()), data->size(), input, sizeof input, kObjectKeyBits);
    WipeBytes(input, sizeof input);
    WipeBytes(&key, sizeof key);
    return ok;
}

}  // namespace

bool EncryptObjectData(const ObjectKey& file_key, uint32_t number, uint32_t generation, std::string* data) {
    if (!file_key.aes) return Rc4Object(file_key, number, generation, data);
    std::string stored;
    if (!EncryptAesV3(file_key.aes_key, *data, &stored)) return false;
    // The plaintext is wiped before the move, which would otherwise give up its buffer with the
    // content still in it.
    if (!data->empty()) WipeBytes(data->data(), data->size());
    *data = std::move(stored);
    return true;
}

bool DecryptObjectData(const ObjectKey& file_key, uint32_t number, uint32_t generation, std::string* data) {
    if (!file_key.aes) return Rc4Object(file_key, number, generation, data);
    std::string plain;
    if (!DecryptAesV3(file_key.aes_key, *data, &plain)) return false;
    *data = std::move(plain);
    return true;
}

}  // namespace pellucid
