// SPDX-License-Identifier: Apache-2.0
#include "shared/revision6_hash.h"

#include <cstring>
#include <new>
#include <vector>

#include "shared/secret_wipe.h"

namespace pellucid::shared {
namespace {

// A buffer that held a secret, wiped when it goes, however it goes.
struct WipedBuffer {
    std::vector<unsigned char> bytes;
    ~WipedBuffer() { WipeSecret(bytes.data(), bytes.size()); }
};

// Local secrets, wiped when they go.
struct WipedRound {
    unsigned char k[64] = {};  // the current hash: 32, 48 or 64 bytes
    unsigned char key[16] = {};
    unsigned char iv[16] = {};
    ~WipedRound() { WipeSecret(this, sizeof *this); }
};

bool Rounds(Revision6Primitives& crypto, const unsigned char* password, size_t password_length,
            const unsigned char salt[8], const unsigned char* extra, size_t extra_length, unsigned char out[32]) {
    WipedRound w;
    size_t k_length = 32;
    {
        WipedBuffer first;
        first.bytes.reserve(password_length + 8 + extra_length);
        first.bytes.insert(first.bytes.end(), password, password + password_length);
        first.bytes.insert(first.bytes.end(), salt, salt + 8);
        if (extra_length > 0) first.bytes.insert(first.bytes.end(), extra, extra + extra_length);
        if (!crypto.Sha2(256, first.bytes.data(), first.bytes.size(), w.k)) return false;
    }
    // One round's input, 64 times password, hash and extra bytes; its
    // largest form (a 64-byte hash) is sized once, so no copy of the
    // password is left in memory a growing vector gave up.
    WipedBuffer round_bytes;
    round_bytes.bytes.reserve(64 * (password_length + 64 + extra_length));
    std::vector<unsigned char>& e = round_bytes.bytes;
    for (unsigned round = 1;; ++round) {
        e.clear();
        for (int i = 0; i < 64; ++i) {
            e.insert(e.end(), password, password + password_length);
            e.insert(e.end(), w.k, w.k + k_length);
            if (extra_length > 0) e.insert(e.end(), extra, extra + extra_length);
        }
        // AES-128-CBC keyed by the hash's first 16 bytes from its next 16.
        std::memcpy(w.key, w.k, 16);
        std::memcpy(w.iv, w.k + 16, 16);
        if (!crypto.Aes128CbcEncrypt(w.key, w.iv, e.data(), e.size())) return false;
        // The first 16 bytes as one big number modulo 3 is their sum modulo
        // 3, since 256 leaves 1 modulo 3.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += e[static_cast<size_t>(i)];
        static const unsigned kBits[3] = {256, 384, 512};
        const unsigned bits = kBits[sum % 3];
        if (!crypto.Sha2(bits, e.data(), e.size(), w.k)) return false;
        k_length = bits / 8;
        if (round >= 64 && e.back() <= round - 32) break;
    }
    std::memcpy(out, w.k, 32);
    return true;
}

}  // namespace

bool HashRevision6(Revision6Primitives& crypto, const unsigned char* password, size_t password_length,
                   const unsigned char salt[8], const unsigned char* extra, size_t extra_length,
                   unsigned char out[32]) {
    if (password_length > kRevision6PasswordLimit) password_length = kRevision6PasswordLimit;
    try {
        return Rounds(crypto, password, password_length, salt, extra, extra_length, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace pellucid::shared
