// SPDX-License-Identifier: Apache-2.0
#include "security/byte_routines.h"

#include <cstdio>

#include "platform/crypto_context.h"
#include "shared/hex_text.h"
#include "shared/secret_wipe.h"

namespace pellucid {

// Gives the security code RC4, MD5, hex text and wiping as single calls. Rc4Buffer and Md5Buffer
// each build a local CryptoContext, join its steps with && so that the first failure skips the
// rest, and leave the release to its destructor. HexEncode and WipeBytes forward to the shared
// helpers, while HexDecode does its own parsing.
bool Rc4Buffer(unsigned char* buffer, size_t length, const void* key_material,
               size_t key_material_length, unsigned key_bits) {
    CryptoContext crypto;
    return crypto.Acquire() && crypto.BeginDigest(key_material, key_material_length) &&
           crypto.DeriveRc4Key(key_bits) && crypto.Encrypt(true, buffer, length);
}

bool Md5Buffer(const void* data, size_t length, unsigned char* out, size_t out_capacity,
               size_t* out_length) {
    if (out == nullptr) return false;
    CryptoContext crypto;
    // got enters GetDigest as the capacity of out and comes back as the digest length, so
    // *out_length is written only on success.
    size_t got = out_capacity;
    bool ok = crypto.Acquire() && crypto.BeginDigest(data, length) && crypto.GetDigest(out, &got);
    if (ok && out_length != nullptr) *out_length = got;
    return ok;
}

bool HexEncode(const unsigned char* bytes, size_t count, std::string* text) {
    shared::AppendHex(bytes, count, shared::HexDigits::kLower, text);
    return true;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool HexDecode(const std::string& text, unsigned char* out, size_t capacity, size_t* count) {
    // These checks keep index 2 * i + 1 inside text and i inside out: 32 digits need a capacity of
    // 16.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > capacity) return false;
    size_t n = text.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        int high = HexValue(text[2 * i]);
        int low = HexValue(text[2 * i + 1]);
        // Conversion stops at the first non-digit: "4z" is 4, "z4" is 0.
        out[i] = static_cast<unsigned char>(high < 0 ? 0 : (low < 0 ? high : high * 16 + low));
    }
    if (count != nullptr) *count = n;
    return true;
}

void WipeBytes(void* data, size_t length) { shared::WipeSecret(data, length); }

}  // namespace pellucid
