// SPDX-License-Identifier: Apache-2.0
#include "security/aes_v3.h"

#include <cstring>

#include "platform/platform.h"
#include "security/byte_routines.h"

namespace pellucid {

// Text is encrypted with AES-256-CBC piece by piece or as a whole string, and whole strings are
// decrypted. In the encryptor, chain_ starts as the random vector and then holds the last cipher
// block, while tail_ keeps the bytes that do not yet fill a block; Begin, Update and Finish must
// run in that order. EncryptAesV3 runs all three over one string and DecryptAesV3 undoes the
// result. The destructor wipes the key and the tail, which may hold plain text.
AesV3Encryptor::~AesV3Encryptor() {
    WipeBytes(key_, sizeof key_);
    WipeBytes(tail_, sizeof tail_);
}

bool AesV3Encryptor::Begin(const unsigned char key[32], std::string* out) {
    // Finish keeps the provider and Acquire refuses a second one, so an object serves one stream
    // only.
    if (begun_ || !crypto_.Acquire() || !platform::RandomBytes(chain_, sizeof chain_)) return false;
    std::memcpy(key_, key, sizeof key_);
    // The vector is stored unencrypted in front, where DecryptAesV3 picks it up.
    out->append(reinterpret_cast<const char*>(chain_), sizeof chain_);
    begun_ = true;
    return true;
}

bool AesV3Encryptor::Update(const unsigned char* data, size_t length, std::string* out) {
    if (!begun_) return false;
    // The tail first, completed to a block where the data allows.
    if (tail_length_ > 0) {
        // With 10 bytes in the tail and 20 new ones, 6 complete the block and the other 14 become
        // the next tail.
        const size_t take = length < kAesBlockBytes - tail_length_ ? length : kAesBlockBytes - tail_length_;
        std::memcpy(tail_ + tail_length_, data, take);
        tail_length_ += take;
        data += take;
        length -= take;
        // The data ran out before the block was full, so there is nothing to encrypt yet.
        if (tail_length_ < kAesBlockBytes) return true;
        if (!crypto_.AesCbcEncrypt(key_, sizeof key_, chain_, tail_, kAesBlockBytes)) return false;
        out->append(reinterpret_cast<const char*>(tail_), kAesBlockBytes);
        tail_length_ = 0;
    }
    const size_t whole = length - length % kAesBlockBytes;
    if (whole > 0) {
        // An offset is kept rather than a pointer, since append may move the string's buffer. The
        // plain bytes are copied there and encrypted in place, leaving the caller's data
        // unchanged.
        const size_t at = out->size();
        out->append(reinterpret_cast<const char*>(data), whole);
        if (!crypto_.AesCbcEncrypt(key_, sizeof key_, chain_, reinterpret_cast<unsigned char*>(out->data() + at),
                                   whole))
            return false;
    }
    // Always below 16 here, so Finish has room for at least one byte of padding.
    tail_length_ = length - whole;
    if (tail_length_ > 0) std::memcpy(tail_, data + whole, tail_length_);
    return true;
}

bool AesV3Encryptor::Finish(std::string* out) {
    if (!begun_) return false;
    // A tail of 5 bytes gets 11 bytes of value 11. An empty tail gets a full block of 16s, so
    // there is always padding to remove.
    const auto pad = static_cast<unsigned char>(kAesBlockBytes - tail_length_);
    std::memset(tail_ + tail_length_, pad, pad);
    if (!crypto_.AesCbcEncrypt(key_, sizeof key_, chain_, tail_, kAesBlockBytes)) return false;
    out->append(reinterpret_cast<const char*>(tail_), kAesBlockBytes);
    tail_length_ = 0;
    begun_ = false;
    return true;
}

bool EncryptAesV3(const unsigned char key[32], const std::string& plain, std::string* stored) {
    AesV3Encryptor e;
    stored->clear();
    // This is the exact final length, so the appends need not reallocate: 20 plain bytes give 16 +
    // 2 * 16 = 48.
    stored->reserve(AesV3Length(plain.size()));
    return e.Begin(key, stored) &&
           e.Update(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), stored) && e.Finish(stored);
}

bool DecryptAesV3(const unsigned char key[32], const std::string& stored, std::string* plain) {
    // Even an empty text is stored as the vector and one block of padding, 32 bytes. This also
    // ensures that back() below has a byte to read.
    if (stored.size() < 2 * kAesBlockBytes || stored.size() % kAesBlockBytes != 0) return false;
    unsigned char iv[kAesBlockBytes];
    std::memcpy(iv, stored.data(), sizeof iv);
    *plain = stored.substr(kAesBlockBytes);
    // plain already holds the cipher text at this point, so its contents mean nothing when false
    // is returned.
    CipherContext crypto;
    if (!crypto.Acquire() ||
        !crypto.AesCbcDecrypt(key, 32, iv, reinterpret_cast<unsigned char*>(plain->data()), plain->size()))
        return false;
    const auto pad = static_cast<unsigned char>(plain->back());
    // A count from 1 to 16 also keeps the subtraction below from going under zero, as plain has at
    // least 16 bytes.
    if (pad == 0 || pad > kAesBlockBytes) return false;
    for (size_t i = plain->size() - pad; i < plain->size(); ++i)
        if (static_cast<unsigned char>((*plain)[i]) != pad) return false;
    plain->resize(plain->size() - pad);
    return true;
}

}  // namespace pellucid
